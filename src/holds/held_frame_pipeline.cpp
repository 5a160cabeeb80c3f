// held_frame_pipeline.cpp - held frames rendered and encoded on every core, written in hold order
#include "holds/held_frame_pipeline.hpp"

#include <algorithm>
#include <new>
#include <system_error>

#include "common/out_of_memory.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {
namespace {

constexpr StepName kPipelineStep = "write held frames";
constexpr std::size_t kSlotsPerThread = 2;
// A frame is compared with the one before it, which must still be in its slot.
constexpr std::size_t kFewestSlots = 2;
// Set in the count of frames written once writing a frame has failed; nothing more is written.
constexpr std::uint64_t kWriteFailed = std::uint64_t{1} << 63;

// The counters threads wait on hold a frame's number plus one in their low 31 bits (modulo
// 2^31), and a stop bit. 32 bits are what the system's wait call takes directly, so a wake-up
// reaches exactly the threads that wait on that counter; only equality is ever tested, between
// numbers a few slots apart. Stopping sets the bit in every counter, so that no waiter misses it.
using FrameTag = std::uint32_t;
constexpr FrameTag kStopBit = FrameTag{1} << 31;
constexpr FrameTag kTagBits = kStopBit - 1;

FrameTag tag_of(std::uint64_t frame) {
  return static_cast<FrameTag>(frame + 1) & kTagBits;
}

// Waits until `counter` holds `expected`; false when the pipeline stops first.
bool wait_for(const std::atomic<FrameTag>& counter, FrameTag expected) {
  while (true) {
    const FrameTag seen = counter.load(std::memory_order_acquire);
    if ((seen & kStopBit) != 0) {
      return false;
    }
    if (seen == expected) {
      return true;
    }
    counter.wait(seen, std::memory_order_acquire);
  }
}

// Sets `counter` to `tag` and wakes its waiters, unless the pipeline has stopped.
void publish(std::atomic<FrameTag>& counter, FrameTag tag) {
  FrameTag seen = counter.load(std::memory_order_relaxed);
  while ((seen & kStopBit) == 0 &&
         !counter.compare_exchange_weak(seen, tag, std::memory_order_release,
                                        std::memory_order_relaxed)) {
  }
  counter.notify_all();
}

void stop(std::atomic<FrameTag>& counter) {
  counter.fetch_or(kStopBit, std::memory_order_release);
  counter.notify_all();
}

}  // namespace

// One frame on its way through the steps. The calling thread fills it and sets `submitted`; the
// worker that takes the frame waits for that, renders the frame and sets `rendered`, compares it,
// encodes it and sets `ready`; the calling thread waits for that and writes the frame. The worker
// of the next frame waits for `rendered` before it reads the frame to compare.
struct HeldFramePipeline::Slot {
  Slot() : state(std::make_unique<DisplayState>()) {}

  std::atomic<FrameTag> submitted{0};
  std::atomic<FrameTag> rendered{0};
  std::atomic<FrameTag> ready{0};
  std::unique_ptr<DisplayState> state;
  FrameImage frame;
  EncodedPng png;
  Status encoded;  // what encoding the frame came to, handed to the writing step
  std::uint64_t hold_start = 0;
  std::uint64_t hold_length = 0;
  bool same_as_previous = false;
};

HeldFramePipeline::HeldFramePipeline(const HeldFrameOutput& output, const FileIdentity& input,
                                     DecodeMode mode, std::size_t threads)
    : mode_(mode),
      files_(output.out_base, input),
      slots_(std::max(kFewestSlots, kSlotsPerThread * threads)) {
  for (std::unique_ptr<Slot>& held : slots_) {
    held = std::make_unique<Slot>();
  }
  encoders_.reserve(threads);
  for (std::size_t thread = 0; thread < threads; ++thread) {
    encoders_.push_back(std::make_unique<PngEncoder>());
  }
  workers_.reserve(threads);
}

Result<std::unique_ptr<HeldFramePipeline>> HeldFramePipeline::start(
    const HeldFrameOutput& output, const HeldFrameResources& resources, DecodeMode mode) {
  // Each thread's buffers are made up front; where they do not fit, fewer threads are tried.
  std::unique_ptr<HeldFramePipeline> pipeline;
  for (std::size_t threads = std::max<std::size_t>(resources.threads, 1); !pipeline; threads /= 2) {
    const Status made = with_memory_of(kPipelineStep, [&]() -> Status {
      pipeline.reset(new HeldFramePipeline(output, resources.input, mode, threads));
      return {};
    });
    if (!made && threads == 1) {
      return failed(made.error());
    }
  }
  // A thread the system refuses leaves its share of the work to the others, or to the calling
  // thread when there are none.
  for (std::size_t encoder = 1; encoder < pipeline->encoders_.size(); ++encoder) {
    try {
      pipeline->workers_.emplace_back(&HeldFramePipeline::run_worker, pipeline.get(), encoder);
    } catch (const std::system_error&) {
      break;
    }
  }
  // With workers, the files are written by a thread of their own, so that the calling thread
  // only decodes and copies states. Without, the calling thread writes them.
  // The flags are set before the writing thread starts, which reads them.
  pipeline->has_workers_ = !pipeline->workers_.empty();
  if (pipeline->has_workers_) {
    pipeline->has_writer_ = true;
    try {
      pipeline->writer_ = std::thread(&HeldFramePipeline::run_writer, pipeline.get());
    } catch (const std::system_error&) {
      pipeline->has_writer_ = false;
    }
  }
  return pipeline;
}

HeldFramePipeline::~HeldFramePipeline() {
  stop_workers();
}

void HeldFramePipeline::stop_workers() {
  for (const std::unique_ptr<Slot>& held : slots_) {
    stop(held->submitted);
    stop(held->rendered);
    stop(held->ready);
  }
  for (std::thread& worker : workers_) {
    worker.join();
  }
  if (writer_.joinable()) {
    writer_.join();
  }
  workers_.clear();
}

void HeldFramePipeline::run_writer() {
  while (write_next(true)) {
    if (!outcome_) {
      return;
    }
  }
}

void HeldFramePipeline::run_worker(std::size_t encoder) {
  while (true) {
    const std::uint64_t frame = next_frame_.fetch_add(1, std::memory_order_relaxed);
    if (!wait_for(slot(frame).submitted, tag_of(frame)) || !process(frame, *encoders_[encoder])) {
      return;
    }
  }
}

bool HeldFramePipeline::process(std::uint64_t frame, PngEncoder& encoder) {
  Slot& held = slot(frame);
  render_frame_into(*held.state, mode_, held.frame);
  publish(held.rendered, tag_of(frame));
  // The frame before this one stays in its slot until this one is written.
  if (frame > 0) {
    const Slot& previous = slot(frame - 1);
    if (!wait_for(previous.rendered, tag_of(frame - 1))) {
      return false;
    }
    held.same_as_previous = held.frame == previous.frame;
  }
  if (!held.same_as_previous) {
    held.encoded = encoder.encode(held.frame.bytes(), held.png);
  }
  publish(held.ready, tag_of(frame));
  return true;
}

bool HeldFramePipeline::write_next(bool wait) {
  const std::uint64_t frame = written_.load(std::memory_order_relaxed);
  Slot& next = slot(frame);
  if (next.ready.load(std::memory_order_acquire) != tag_of(frame)) {
    if (!wait) {
      return false;
    }
    if (!has_workers_) {
      // Without workers the calling thread does the steps itself, frame after frame.
      (void)process(frame, *encoders_.front());
    } else if (!wait_for(next.ready, tag_of(frame))) {
      return false;  // stopped
    }
  }
  outcome_ = next.same_as_previous
                 ? files_.skip(next.hold_start, next.hold_length)
                 : files_.write(next.hold_start, next.hold_length, next.encoded, next.png);
  // outcome_ is published with the count: a thread that sees the count sees the outcome.
  written_.store(outcome_ ? frame + 1 : frame | kWriteFailed, std::memory_order_release);
  if (has_writer_) {
    written_.notify_all();
  }
  return true;
}

Status HeldFramePipeline::outcome_of(std::uint64_t written) const {
  // outcome_ is only read once the failure bit was seen; until then the writer may be setting it.
  return (written & kWriteFailed) != 0 ? outcome_ : Status{};
}

std::uint64_t HeldFramePipeline::wait_for_written(std::uint64_t frames) {
  while (true) {
    const std::uint64_t seen = written_.load(std::memory_order_acquire);
    if ((seen & kWriteFailed) != 0 || seen >= frames) {
      return seen;
    }
    if (has_writer_) {
      written_.wait(seen, std::memory_order_acquire);
    } else {
      (void)write_next(true);
    }
  }
}

Status HeldFramePipeline::keep(const DisplayState& state) {
  // The slot's last frame must be written, and so must the frame after it, which is compared
  // with it, so that no thread reads the slot any more.
  const std::uint64_t frame = submitted_;
  const std::uint64_t needed = frame + 2 > slots_.size() ? frame + 2 - slots_.size() : 0;
  if (Status written = outcome_of(wait_for_written(needed)); !written) {
    return written;
  }
  copy_rendered_fields(state, mode_, *slot(frame).state);
  return {};
}

Status HeldFramePipeline::submit(std::uint64_t hold_start, std::uint64_t hold_length) {
  Slot& submitted = slot(submitted_);
  submitted.hold_start = hold_start;
  submitted.hold_length = hold_length;
  publish(submitted.submitted, tag_of(submitted_));
  ++submitted_;
  if (!has_writer_) {
    // Writes what is ready, without waiting.
    while (outcome_ && written_.load(std::memory_order_relaxed) < submitted_ && write_next(false)) {
    }
  }
  return outcome_of(written_.load(std::memory_order_acquire));
}

Status HeldFramePipeline::finish() {
  return outcome_of(wait_for_written(submitted_));
}

}  // namespace tilegrab
