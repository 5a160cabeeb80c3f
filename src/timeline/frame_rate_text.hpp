// frame_rate_text.hpp - a frame rate as a user writes it: 30, 29.97, 12.5 or 30000/1001
#pragma once

#include <optional>
#include <string_view>

#include "timeline/frame_rate.hpp"

namespace tilegrab {

// The slowest and fastest constant rates: a frame a second, and one a pack.
inline constexpr std::uint32_t kMinFramesPerSecond = 1;
inline constexpr std::uint32_t kMaxFramesPerSecond = 300;

// Reads a rate from 1 to 300 frames a second, in lowest terms: a whole number ("30"), a fraction
// of whole numbers ("30000/1001", "25/1"), or a decimal. A decimal that is a whole number of
// frames every 1.001 s, rounded to the digits it has, names that rate exactly, as television's
// rates are written: 29.97 and 29.970 are 30000/1001, 59.94 is 60000/1001, 23.976 and 23.98
// are 24000/1001. Any other decimal is the rate it writes (12.5 is 25/2). Terms of more than
// nine digits, signs, spaces and anything else give none.
std::optional<FrameRate> read_frame_rate(std::string_view text);

}  // namespace tilegrab
