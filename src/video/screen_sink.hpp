// screen_sink.hpp - the hold pass's sink that renders every screen of the song for the video
#pragma once

#include <cstdint>

#include "common/interrupt_signals.hpp"
#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "holds/hold_pass.hpp"
#include "library/progress_line.hpp"
#include "render/render_frame.hpp"
#include "timeline/screen_timeline.hpp"

namespace tilegrab {

// Run with threshold 0, the pass shows the sink the screen of every hold that has a pack after
// it, at the hold's first pack; each goes to the timeline, which merges repeats. The final hold
// of a file whose last pack changes the screen has no such pack: it begins at the end, and comes
// with finished(). Every screen is checked for an interrupting signal and moves the progress on.
class ScreenSink {
 public:
  ScreenSink(DecodeMode mode, ScreenTimeline& timeline, ProgressLine& progress)
      : mode_(mode), timeline_(timeline), progress_(progress) {}

  Status reached(const DisplayState& screen, std::uint64_t start) {
    TRY(check_interrupted());
    TRY(progress_.update(start));
    render_frame_into(screen, mode_, frame_);
    return timeline_.show(frame_, start);
  }

  Status ended(const Hold&) { return {}; }

  Status finished(const Hold& final_hold, const DisplayState& screen) {
    if (final_hold.reached) {
      return {};
    }
    render_frame_into(screen, mode_, frame_);
    return timeline_.show(frame_, final_hold.start);
  }

 private:
  DecodeMode mode_;
  ScreenTimeline& timeline_;
  ProgressLine& progress_;
  FrameImage frame_;
};

}  // namespace tilegrab
