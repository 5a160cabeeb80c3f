// held_frame_stages.hpp - held frames rendered, compared and encoded on every core, written in
// hold order, as stages of the engine of ordered stages
//
// The hold pass decodes on the calling thread and hands on each hold that reaches min_held_packs:
// keep() copies its screen into a slot when the hold reaches the threshold, submit() sends it on
// when a change ends it. Each frame then passes four stages:
//   render   (parallel)  the screen as RGB pixels, and the screen of the hold before unless this
//                        thread has just rendered it, into frames of the thread's own;
//   compare  (parallel)  the two frames;
//   encode   (parallel)  the line and the path, and the PNG file, unless the two frames are the
//                        same (then only the skip line), made and written ahead without a name
//                        where the writer can (held_frame_files.hpp);
//   write    (in order)  the line on standard error, then the file put under its name.
// Comparing with the previous hold's frame is the same as comparing with the last frame written:
// a frame is skipped only when it equals the frame before it, so the last frame written always
// holds the same bytes as the previous hold's frame. The frames stay with the thread that renders
// them, in its cache, and only the small PNG file goes on to the writing thread; a thread that
// takes the frames of several holds one after the other renders each of them once.
//
// Which threads run the stages is the engine's plan for the thread count, and how many of them
// are in use follows the machine's load (resources.sample_load); the stages only say how many
// threads they may use. The threads are started with the signals that interrupt a run blocked,
// so those land on the calling thread; it looks at them for every hold it hands on, and the
// writing stage before every file, so that an interrupted run stops within a frame, its failure
// handed back like any other. A broken internal invariant met in a stage or in the hold pass, on
// whichever thread, is handed back to the calling thread, which reports it and ends the process
// once every frame before it is written, as one thread would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/failure_report.hpp"
#include "common/interrupt_signals.hpp"
#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"
#include "holds/held_frame_files.hpp"
#include "holds/held_frame_output.hpp"
#include "image_output/png_encoder.hpp"
#include "pipeline/ordered_stages.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

class HeldFrameStages {
 public:
  // The stages for `output`, on `resources.threads` threads in all, the calling one included.
  // Fewer are used where their buffers do not fit, or where the system refuses a thread. Fails
  // with "write held frames: out of memory" when not even one thread's buffers fit.
  static Result<std::unique_ptr<HeldFrameStages>> make(const HeldFrameOutput& output,
                                                       const HeldFrameResources& resources,
                                                       DecodeMode mode);

  HeldFrameStages(const HeldFrameStages&) = delete;
  HeldFrameStages& operator=(const HeldFrameStages&) = delete;

  // Runs the hold pass `pass` (returning Status), which calls keep() and submit(), and writes
  // every frame it submitted; the first failure in hold order, else the pass's own. A failure
  // that is an exception (an allocation that fails) is rethrown here, once the frames before it
  // are written; a broken internal invariant ends the process here at the same point, with its
  // report.
  template <typename Pass>
  Status run(Pass&& pass) {
    try {
      // The engine starts its threads before it calls the producer, which unblocks the signals
      // on the calling thread alone.
      InterruptSignalsBlocked blocked;
      return engine_->run([&] {
        blocked.release();
        const InternalErrorsHandedBack handed_back;
        return std::forward<Pass>(pass)();
      });
    } catch (const InternalError& error) {
      stop_on_internal_error(error.message, error.where);
    }
  }

  // Keeps a copy of `state`, the screen of the hold that has just reached min_held_packs packs.
  // Waits for a free slot.
  Status keep(const DisplayState& state);

  // The hold whose screen keep() took has ended: its frame goes on through the stages.
  Status submit(std::uint64_t hold_start, std::uint64_t hold_length);

  // Once run() has written every frame: makes the files durable where the run was asked to.
  Status finish() { return files_.finish(); }

 private:
  struct Slot {
    Slot() : state(std::make_unique<DisplayState>()), png(kTypicalFileBytes) {
      line.reserve(kHeldFrameLineReserve);
    }

    std::unique_ptr<DisplayState> state;
    EncodedPng png;
    PendingFile ahead;  // the PNG file made ahead, while it waits for its name
    Status encoded;     // what encoding the frame came to, handed to the writing stage
    std::string path;
    std::string line;
    std::uint64_t hold_start = 0;
    std::uint64_t hold_length = 0;
    bool same_as_previous = false;
  };

  // What one thread renders, compares and encodes in.
  struct Runner {
    FrameImage shown;                         // the frame of the hold last rendered here
    FrameImage before;                        // the frame of the hold before that one
    std::optional<std::uint64_t> shown_hold;  // which hold `shown` holds, once one is rendered
    PngEncoder encoder{ImageSize{kFrameWidth, kFrameHeight}};
  };

  // Room for the PNG file of a typical frame, far beyond the mean of under 5 KB; the buffer of a
  // frame that needs more grows.
  static constexpr std::size_t kTypicalFileBytes = 64 * 1024;

  HeldFrameStages(const HeldFrameOutput& output, const FileIdentity& input, DecodeMode mode,
                  bool ahead);

  // The stages on `threads` threads, or the plan the engine refused. Throws std::bad_alloc where
  // their buffers do not fit.
  static Result<std::unique_ptr<HeldFrameStages>> make_on(std::size_t threads,
                                                          const HeldFrameOutput& output,
                                                          const HeldFrameResources& resources,
                                                          DecodeMode mode);

  Slot& slot(std::uint64_t frame) { return *slots_[engine_->slot_of(frame)]; }

  Status render(std::uint64_t frame, std::size_t runner);
  Status compare(std::uint64_t frame, std::size_t runner);
  Status encode(std::uint64_t frame, std::size_t runner);
  Status write(std::uint64_t frame);

  DecodeMode mode_;
  HeldFrameNames names_;
  HeldFrameFiles files_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::unique_ptr<Runner>> runners_;  // one per runner of the engine
  // Last, so that it is gone, and its threads with it, before the buffers they use.
  std::unique_ptr<OrderedStages> engine_;
};

}  // namespace tilegrab
