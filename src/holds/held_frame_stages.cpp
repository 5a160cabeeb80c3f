// held_frame_stages.cpp - held frames rendered, compared and encoded on every core, written in
// hold order, as stages of the engine of ordered stages
#include "holds/held_frame_stages.hpp"

#include <algorithm>
#include <utility>

#include "common/out_of_memory.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {
namespace {

constexpr StepName kStagesStep = "write held frames";

// Past this many threads a run is no faster: every file is created and written by the one
// writing thread, and the others wait for it.
constexpr std::size_t kThreadsThatStillHelp = 8;

// Frames in flight per thread: enough that the writing thread always finds the next frame ready.
// Eight were measured no faster (sample_project_04 on 8 processors), for 3 MiB more.
constexpr std::size_t kSlotsPerThread = 4;
constexpr std::size_t kFewestSlots = 16;
// Alone, the calling thread takes each frame through every stage before the next: it needs the
// frame's slot and the one before, which the frame is compared with.
constexpr std::size_t kSlotsForOneThread = 2;

// How much the workers yield the processor to the writing and the decoding thread.
constexpr int kWorkerNiceness = 5;
// How long the writing and the decoding thread poll before they sleep, in pause instructions:
// about a millisecond on Zen 5, a quarter of one on processors with a short pause. The
// decoding thread waits for a free slot about 400 us at a time, and the writing thread that
// woke it would pay a system call for every wake-up.
constexpr int kWritingThreadSpins = 32768;

// From this many threads on, the files have a thread of their own.
constexpr std::size_t kThreadsForAWritingThread = 4;

// With one thread the calling thread does every stage itself. With a few, it decodes, writes the
// files and, while it waits for a frame, renders and encodes beside the workers, so that no
// processor idles while there is work. With more, the files have a thread of their own: every
// frame passes it, one at a time, so it must never wait for the decoding thread, and the
// workers yield the processor to both.
StageThreads plan_threads(std::size_t threads, ThreadLauncher launch) {
  StageThreads plan;
  plan.launch = launch;
  if (threads == 1) {
    return plan;
  }
  if (threads < kThreadsForAWritingThread) {
    plan.workers = threads - 1;
    plan.serial_runner_helps = true;
    return plan;
  }
  plan.serial_thread = true;
  plan.workers = threads - 2;
  plan.worker_niceness = kWorkerNiceness;
  plan.serial_wait_spins = kWritingThreadSpins;
  return plan;
}

}  // namespace

HeldFrameStages::HeldFrameStages(const HeldFrameOutput& output, const FileIdentity& input,
                                 DecodeMode mode, const StageThreads& threads, std::size_t slots)
    : mode_(mode),
      names_(output.out_base),
      files_(input),
      engine_(
          {
              parallel_stage_reading_previous_input(
                  [this](std::uint64_t frame, std::size_t runner) {
                    return render(frame, runner);
                  }),
              parallel_stage([this](std::uint64_t frame, std::size_t runner) {
                return compare(frame, runner);
              }),
              parallel_stage([this](std::uint64_t frame, std::size_t runner) {
                return encode(frame, runner);
              }),
              serial_stage([this](std::uint64_t frame, std::size_t) { return write(frame); }),
          },
          slots, threads),
      slots_(engine_.slot_count()) {
  for (std::unique_ptr<Slot>& held : slots_) {
    held = std::make_unique<Slot>();
  }
  runners_.resize(engine_.runner_count());
  for (std::unique_ptr<Runner>& runner : runners_) {
    runner = std::make_unique<Runner>();
  }
}

Result<std::unique_ptr<HeldFrameStages>> HeldFrameStages::make(const HeldFrameOutput& output,
                                                               const HeldFrameResources& resources,
                                                               DecodeMode mode) {
  // Each thread's buffers are made up front; where they do not fit, fewer threads are tried.
  std::unique_ptr<HeldFrameStages> stages;
  for (std::size_t threads = std::clamp<std::size_t>(resources.threads, 1, kThreadsThatStillHelp);
       !stages; threads /= 2) {
    const Status made = with_memory_of(kStagesStep, [&]() -> Status {
      const std::size_t slots =
          threads == 1 ? kSlotsForOneThread : std::max(kFewestSlots, kSlotsPerThread * threads);
      stages.reset(new HeldFrameStages(output, resources.input, mode,
                                       plan_threads(threads, resources.launch_thread), slots));
      return {};
    });
    if (!made && threads == 1) {
      return failed(made.error());
    }
  }
  return stages;
}

Status HeldFrameStages::keep(const DisplayState& state) {
  if (Status acquired = engine_.acquire(); !acquired) {
    return acquired;
  }
  copy_rendered_fields(state, mode_, *slot(engine_.submitted()).state);
  return {};
}

Status HeldFrameStages::submit(std::uint64_t hold_start, std::uint64_t hold_length) {
  Slot& held = slot(engine_.submitted());
  held.hold_start = hold_start;
  held.hold_length = hold_length;
  return engine_.submit();
}

Status HeldFrameStages::render(std::uint64_t frame, std::size_t runner) {
  Runner& frames = *runners_[runner];
  if (frame > 0) {
    if (frames.shown_hold == frame - 1) {
      std::swap(frames.shown, frames.before);
    } else {
      render_frame_into(*slot(frame - 1).state, mode_, frames.before);
    }
  }
  render_frame_into(*slot(frame).state, mode_, frames.shown);
  frames.shown_hold = frame;
  return {};
}

Status HeldFrameStages::compare(std::uint64_t frame, std::size_t runner) {
  const Runner& frames = *runners_[runner];
  slot(frame).same_as_previous = frame > 0 && frames.shown == frames.before;
  return {};
}

Status HeldFrameStages::encode(std::uint64_t frame, std::size_t runner) {
  Slot& held = slot(frame);
  if (held.same_as_previous) {
    names_.skip_line(held.hold_start, held.hold_length, held.line);
    return {};
  }
  if (Status named = names_.name(held.hold_start, held.hold_length, held.path, held.line); !named) {
    return named;
  }
  Runner& frames = *runners_[runner];
  held.encoded = frames.encoder.encode(frames.shown.bytes(), held.png);
  return {};
}

Status HeldFrameStages::write(std::uint64_t frame) {
  const Slot& held = slot(frame);
  return held.same_as_previous ? files_.skip(held.line)
                               : files_.write(held.line, held.path, held.encoded, held.png.bytes());
}

}  // namespace tilegrab
