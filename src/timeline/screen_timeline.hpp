// screen_timeline.hpp - the song's screens, in order of their first packs, as the video's frames
#pragma once

#include <cstdint>
#include <optional>

#include "common/result.hpp"
#include "render/frame_image.hpp"
#include "timeline/frame_clock.hpp"
#include "timeline/frame_sink.hpp"

namespace tilegrab {

// Each screen is shown from its first frame until the next screen's first frame, so one screen
// waits here until the next one (or the end of the video) says how long it lasts. A screen equal
// to the one waiting is no new frame: the one waiting goes on.
//
// Without a constant rate a screen is one frame at its first pack, repeated at every whole
// multiple of kRepeatPacks within it, and at its last pack where its last frame would otherwise
// be more than kEarlyScreenPacks before the next screen: a player that seeks to t and shows the
// first frame that starts at t or later (as ffmpeg -ss does) then finds the screen on at t unless
// t is within kEarlyScreenPacks of the next screen, and never waits longer than kRepeatPacks for
// a picture. The final screen has no next one to show instead, so it is repeated at the video's
// last pack however short its last stretch: a seek up to that pack finds a frame.
// At a constant rate every tick is a frame. Either way the first frame at or after every whole
// multiple of kKeyframePacks is a keyframe, so that a seek decodes a few seconds at most.
class ScreenTimeline {
 public:
  // The frames go to `frames`, which must outlive the timeline.
  ScreenTimeline(const FrameClock& clock, FrameSink& frames) : clock_(clock), frames_(frames) {}

  // The screen in `screen` begins at pack `start`, at or after the last one's. The timeline
  // keeps the frame's memory (swapping in the memory of the one it no longer needs), so the
  // caller renders the next screen into `screen` again.
  Status show(FrameImage& screen, std::uint64_t start);

  // The video ends at pack `end`: the screen waiting is shown until then. A screen that begins at
  // the end is not shown.
  Status finish(std::uint64_t end);

 private:
  // Whether what follows the screen waiting is another screen or the video's end.
  enum class Until : std::uint8_t { next_screen, end };

  Status encode_waiting(std::uint64_t until_frame, Until until = Until::next_screen);
  std::uint64_t next_frame(std::uint64_t frame, std::uint64_t until_frame, Until until) const;
  bool keyframe_due(std::uint64_t frame);

  FrameClock clock_;
  FrameSink& frames_;
  FrameImage waiting_;
  std::optional<std::uint64_t> waiting_frame_;  // the first frame of the screen waiting
  std::optional<std::uint64_t> keyframe_span_;  // the keyframe span of the last keyframe
  std::uint64_t frames_sent_ = 0;
};

}  // namespace tilegrab
