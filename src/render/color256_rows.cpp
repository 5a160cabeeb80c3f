// color256_rows.cpp - frame rows of two planes that form one 8-bit colour index
#include "render/color256_rows.hpp"

#include <cstring>

namespace tilegrab {

Color256Table make_color256_table(const std::array<Rgb, kPalette256Size>& palette_256_rgb) {
  Color256Table table;
  for (std::size_t entry = 0; entry < kPalette256Size; ++entry) {
    const Rgb& color = palette_256_rgb[entry];
    const std::array<std::uint8_t, sizeof(std::uint32_t)> bytes{color.red, color.green, color.blue,
                                                                0};
    // The bytes in memory order, as std::bit_cast would give them (the WebAssembly build's libc++
    // has no std::bit_cast).
    std::memcpy(&table[entry], bytes.data(), sizeof(std::uint32_t));
  }
  return table;
}

void write_color256_row(const Color256Table& table, const std::uint8_t* primary_indexes,
                        const std::uint8_t* secondary_indexes, std::uint8_t* out) {
  // Combining the whole row first lets the compiler do it a vector at a time.
  std::array<std::uint8_t, kFrameWidth> combined;
  for (std::size_t x = 0; x < kFrameWidth; ++x) {
    combined[x] =
        static_cast<std::uint8_t>(combined_index(primary_indexes[x], secondary_indexes[x]));
  }
  // Two pixels per store: the second entry moves up next to the first, and the word's two spare
  // bytes are overwritten by the next store; the last store writes only its own six bytes, so
  // nothing lands past the row.
  constexpr std::size_t kPixelsPerStore = 2;
  constexpr std::size_t kStoreBytes = kPixelsPerStore * kBytesPerPixel;
  constexpr unsigned kSecondPixelShift = kBytesPerPixel * 8;
  static_assert(kFrameWidth % kPixelsPerStore == 0);
  const auto pixel_pair = [&](std::size_t x) {
    return std::uint64_t{table[combined[x]]} |
           (std::uint64_t{table[combined[x + 1]]} << kSecondPixelShift);
  };
  std::size_t x = 0;
  for (; x + kPixelsPerStore < kFrameWidth; x += kPixelsPerStore) {
    const std::uint64_t word = pixel_pair(x);
    std::memcpy(out + x * kBytesPerPixel, &word, sizeof word);
  }
  const std::uint64_t last = pixel_pair(x);
  std::memcpy(out + x * kBytesPerPixel, &last, kStoreBytes);
}

}  // namespace tilegrab
