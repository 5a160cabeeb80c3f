// rgb.hpp - one colour-table entry: red, green and blue components
#pragma once

#include <cstdint>

namespace tilegrab {

// The width of a component depends on the table holding it: 4 bits in a plane palette, 6 bits in
// the 256-colour table as loaded, 8 bits in the 256-colour table in effect.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  bool operator==(const Rgb&) const = default;
};

}  // namespace tilegrab
