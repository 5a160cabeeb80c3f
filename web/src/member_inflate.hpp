// member_inflate.hpp - a zip member's deflate data inflated whole to the size it states
#pragma once

#include <cstdint>
#include <span>

#include "common/result.hpp"

namespace tilegrab {

// Inflates the raw deflate data `compressed` into `content`, whose size is the size the member
// states, in one call of libdeflate's. Fails where the data is damaged or unpacks to more or fewer
// bytes than that, with the reason as a sentence about "it", the member, which the page shows
// after the member's name; nothing is kept of data that would run past `content`.
Status inflate_member(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> content);

}  // namespace tilegrab
