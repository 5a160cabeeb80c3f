// seek_points.hpp - how often the video repeats a long screen and starts afresh, for seeking
#pragma once

#include <cstdint>

#include "timeline/frame_clock.hpp"

namespace tilegrab {

// A screen held longer than this is repeated at every whole multiple of it, so that a player
// that shows the first frame starting at or after the time it seeks to finds the screen on at
// that time, waits at most this long for a picture, and cuts a clip that starts on the right
// page. A repeat of an unchanged picture is a frame of skipped macroblocks, a few bytes.
inline constexpr std::uint64_t kRepeatPacks = kPacksPerSecond / 2;

// The first frame at or after every whole multiple of this is a keyframe, whatever the frame
// count in between (libx264 counts frames, and one-pack screens come 300 a second): a seek
// decodes at most this much, and a player that seeks to keyframes only lands this close. It is
// a multiple of kRepeatPacks, so that without a constant rate a keyframe falls exactly on it.
inline constexpr std::uint64_t kKeyframePacks = 2 * kPacksPerSecond;

// A screen is also repeated at its last pack when its last frame would otherwise start more than
// this before the next screen, so that the player above shows the next screen at most this
// early. Shorter screens, a word lighting up or a line drawn, go without: each repeat costs
// libx264 the analysis of a whole frame, and a repeat at the last pack of every screen made the
// encoding a quarter slower.
inline constexpr std::uint64_t kEarlyScreenPacks = kPacksPerSecond / 10;

static_assert(kKeyframePacks % kRepeatPacks == 0);

}  // namespace tilegrab
