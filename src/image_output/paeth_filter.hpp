// paeth_filter.hpp - PNG's Paeth filter for rows of 3-byte pixels
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tilegrab {

inline constexpr std::size_t kPaethPixelBytes = 3;  // the left neighbour is 3 bytes back

// PNG's Paeth predictor from the byte to the left (`left`), the one above (`above`) and the one
// above the left one (`upper_left`): whichever of the three is nearest to left + above -
// upper_left, preferring left, then above, on a tie.
constexpr std::uint8_t paeth_predictor(std::uint8_t left, std::uint8_t above,
                                       std::uint8_t upper_left) {
  const int estimate = int{left} + int{above} - int{upper_left};
  const int distance_left = estimate > left ? estimate - left : left - estimate;
  const int distance_above = estimate > above ? estimate - above : above - estimate;
  const int distance_upper_left =
      estimate > upper_left ? estimate - upper_left : upper_left - estimate;
  if (distance_left <= distance_above && distance_left <= distance_upper_left) {
    return left;
  }
  return distance_above <= distance_upper_left ? above : upper_left;
}

// Writes row.size() bytes to `out`: byte i of `row` minus (mod 256) the predictor of its left,
// above and upper-left neighbours, the bytes left of the row counting as 0. `prior` is the row
// above, as long as `row`. `out` must not overlap either row. Runs on the best instruction set
// this processor has of those the kernels are compiled for (common/simd_dispatch.hpp).
void paeth_filter_row(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prior,
                      std::uint8_t* out);

}  // namespace tilegrab
