// screen_timeline.cpp - the song's screens, in order of their first packs, as the video's frames
#include "video/screen_timeline.hpp"

#include <algorithm>
#include <utility>

#include "common/interrupt_signals.hpp"

namespace tilegrab {
namespace {

constexpr std::uint64_t kFramesBetweenChecks = 300;

}  // namespace

Status ScreenTimeline::encode_waiting(std::uint64_t until_frame) {
  if (!waiting_frame_ || until_frame <= *waiting_frame_) {
    return {};
  }
  TRY(encoder_.set_picture(waiting_));
  if (!clock_.constant_rate()) {
    return encoder_.encode(*waiting_frame_, until_frame - *waiting_frame_, sink_);
  }
  // At a constant rate a long screen is thousands of frames; a signal is looked at between
  // pieces of them, as it is between screens.
  for (std::uint64_t first = *waiting_frame_; first < until_frame;) {
    TRY(check_interrupted());
    const std::uint64_t count = std::min(kFramesBetweenChecks, until_frame - first);
    TRY(encoder_.encode(first, count, sink_));
    first += count;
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
  TRY(encode_waiting(clock_.frame_count(end)));
  return encoder_.finish(sink_);
}

}  // namespace tilegrab
