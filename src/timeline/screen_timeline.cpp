// screen_timeline.cpp - the song's screens, in order of their first packs, as the video's frames
#include "timeline/screen_timeline.hpp"

#include <utility>

#include "common/interrupt_signals.hpp"
#include "timeline/seek_points.hpp"

namespace tilegrab {
namespace {

// A long screen is thousands of frames at a constant rate; a signal is looked at between pieces
// of them, as it is between screens.
constexpr std::uint64_t kFramesBetweenChecks = 300;

}  // namespace

// At a constant rate the next tick. Otherwise the first pack of the next whole multiple of the
// repeat interval of the video's time within the screen; else its last pack, when the next screen
// is further than kEarlyScreenPacks of the video's time away or the video ends there; else the
// next screen's first frame.
std::uint64_t ScreenTimeline::next_frame(std::uint64_t frame, std::uint64_t until_frame,
                                         Until until) const {
  if (clock_.constant_rate()) {
    return frame + 1;
  }
  const std::uint64_t repeat =
      clock_.span_start(clock_.spans_before(frame, kRepeatPacks) + 1, kRepeatPacks);
  if (repeat < until_frame) {
    return repeat;
  }
  const std::uint64_t last_pack = until_frame - 1;
  const bool repeat_last = until == Until::end
                               ? frame < last_pack
                               : until_frame - frame > clock_.span_start(1, kEarlyScreenPacks);
  return repeat_last ? last_pack : until_frame;
}

bool ScreenTimeline::keyframe_due(std::uint64_t frame) {
  const std::uint64_t span = clock_.spans_before(frame, kKeyframePacks);
  if (keyframe_span_ && span <= *keyframe_span_) {
    return false;
  }
  keyframe_span_ = span;
  return true;
}

Status ScreenTimeline::encode_waiting(std::uint64_t until_frame, Until until) {
  if (!waiting_frame_ || until_frame <= *waiting_frame_) {
    return {};
  }
  frames_.set_picture(waiting_);
  for (std::uint64_t frame = *waiting_frame_; frame < until_frame;) {
    if (++frames_sent_ % kFramesBetweenChecks == 0) {
      TRY(check_interrupted());
    }
    const std::uint64_t next = next_frame(frame, until_frame, until);
    TRY(frames_.encode(frame, next - frame, keyframe_due(frame)));
    frame = next;
  }
  return {};
}

Status ScreenTimeline::show(FrameImage& screen, std::uint64_t start) {
  if (waiting_frame_ && screen == waiting_) {
    return {};
  }
  const std::uint64_t first = clock_.first_frame(start);
  // At a constant rate several screens may fall on one frame; the last of them is the one on at
  // the frame's middle, and replaces the others.
  TRY(encode_waiting(first));
  std::swap(screen, waiting_);
  waiting_frame_ = first;
  return {};
}

Status ScreenTimeline::finish(std::uint64_t end) {
  return encode_waiting(clock_.frame_count(end), Until::end);
}

}  // namespace tilegrab
