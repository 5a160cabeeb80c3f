// held_frame_stages.cpp - held frames rendered, compared and encoded on every core, written in
// hold order, as stages of the engine of ordered stages
#include "holds/held_frame_stages.hpp"

#include <algorithm>
#include <utility>

#include "common/interrupt_signals.hpp"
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

// A stage body that hands a broken internal invariant back to the calling thread as an
// InternalError, which the engine carries there like any exception.
template <typename Body>
StageBody handing_back_internal_errors(Body body) {
  return [body = std::move(body)](std::uint64_t frame, std::size_t runner) {
    const InternalErrorsHandedBack handed_back;
    return body(frame, runner);
  };
}

// The slots for a run on `threads` threads.
std::size_t slots_for(std::size_t threads) {
  return threads == 1 ? kSlotsForOneThread : std::max(kFewestSlots, kSlotsPerThread * threads);
}

}  // namespace

HeldFrameStages::HeldFrameStages(const HeldFrameOutput& output, const FileIdentity& input,
                                 DecodeMode mode, bool ahead)
    : mode_(mode), names_(output.out_base), files_(input, output.durability, ahead) {}

Result<std::unique_ptr<HeldFrameStages>> HeldFrameStages::make_on(
    std::size_t threads, const HeldFrameOutput& output, const HeldFrameResources& resources,
    DecodeMode mode) {
  // Files are made ahead only where the writing stage has a thread of its own, which every file
  // passes: with fewer threads the writing thread decodes too, and the workers that would make
  // them are the ones it waits for (two processors were 5 % slower with them).
  std::unique_ptr<HeldFrameStages> made(
      new HeldFrameStages(output, resources.input, mode, threads >= kThreadsForASerialThread));
  HeldFrameStages* const stages = made.get();
  std::vector<Stage> steps{
      parallel_stage_reading_previous_input(
          handing_back_internal_errors([stages](std::uint64_t frame, std::size_t runner) {
            return stages->render(frame, runner);
          })),
      parallel_stage(
          handing_back_internal_errors([stages](std::uint64_t frame, std::size_t runner) {
            return stages->compare(frame, runner);
          })),
      parallel_stage(
          handing_back_internal_errors([stages](std::uint64_t frame, std::size_t runner) {
            return stages->encode(frame, runner);
          })),
      serial_stage(handing_back_internal_errors(
          [stages](std::uint64_t frame, std::size_t) { return stages->write(frame); })),
  };
  made->engine_ = TRY(OrderedStages::make(
      std::move(steps), slots_for(threads),
      plan_stage_threads(threads, resources.launch_thread, resources.sample_load)));
  made->slots_.resize(made->engine_->slot_count());
  for (std::unique_ptr<Slot>& held : made->slots_) {
    held = std::make_unique<Slot>();
  }
  made->runners_.resize(made->engine_->runner_count());
  for (std::unique_ptr<Runner>& runner : made->runners_) {
    runner = std::make_unique<Runner>();
  }
  return made;
}

Result<std::unique_ptr<HeldFrameStages>> HeldFrameStages::make(const HeldFrameOutput& output,
                                                               const HeldFrameResources& resources,
                                                               DecodeMode mode) {
  // Each thread's buffers are made up front; where they do not fit, fewer threads are tried. A
  // plan the engine refuses is no matter of memory: it is the outcome at once.
  for (std::size_t threads = std::clamp<std::size_t>(resources.threads, 1, kThreadsThatStillHelp);;
       threads /= 2) {
    std::optional<Result<std::unique_ptr<HeldFrameStages>>> made;
    const Status fits = with_memory_of(kStagesStep, [&]() -> Status {
      made = make_on(threads, output, resources, mode);
      return {};
    });
    if (fits) {
      return std::move(*made);
    }
    if (threads == 1) {
      return failed(fits.error());
    }
  }
}

Status HeldFrameStages::keep(const DisplayState& state) {
  TRY(check_interrupted());
  TRY(engine_->acquire());
  copy_rendered_fields(state, mode_, *slot(engine_->submitted()).state);
  return {};
}

Status HeldFrameStages::submit(std::uint64_t hold_start, std::uint64_t hold_length) {
  Slot& held = slot(engine_->submitted());
  held.hold_start = hold_start;
  held.hold_length = hold_length;
  return engine_->submit();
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
  TRY(names_.name(held.hold_start, held.hold_length, held.path, held.line));
  Runner& frames = *runners_[runner];
  held.encoded = frames.encoder.encode(frames.shown.bytes(), held.png);
  files_.write_ahead(held.path, held.encoded, held.png.bytes(), held.ahead);
  return {};
}

Status HeldFrameStages::write(std::uint64_t frame) {
  TRY(check_interrupted());
  Slot& held = slot(frame);
  Status printed = files_.print(held.line);
  if (held.same_as_previous || !printed) {
    held.ahead.discard();
    return printed;
  }
  Status placed = files_.place(held.path, held.encoded, held.png.bytes(), held.ahead);
  if (!placed && files_.short_of_room(placed.error())) {
    // The files made ahead for later frames may hold the room this one lacks: without them the
    // file system is as one thread leaves it here.
    files_.stop_ahead();
    for (const std::unique_ptr<Slot>& other : slots_) {
      other->ahead.discard();
    }
    placed = files_.place(held.path, held.encoded, held.png.bytes(), held.ahead);
  }
  return placed;
}

}  // namespace tilegrab
