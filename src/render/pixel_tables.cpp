// pixel_tables.cpp - colour tables laid out for whole-word stores into a frame row
#include "render/pixel_tables.hpp"

#include <bit>
#include <cstring>

namespace tilegrab {
namespace {

constexpr std::size_t kPixelsPerPair = 2;
constexpr std::size_t kPairBytes = kPixelsPerPair * kBytesPerPixel;  // 6
constexpr std::size_t kPairsPerRow = kFrameWidth / kPixelsPerPair;   // 156
static_assert(kFrameWidth % kPixelsPerPair == 0);

void put_rgb(std::uint8_t* out, const Rgb& color) {
  out[0] = color.red;
  out[1] = color.green;
  out[2] = color.blue;
}

}  // namespace

PairTable make_pair_table(const ExpandedPalette& palette) {
  PairTable table;
  for (std::size_t second = 0; second < kPlanePaletteSize; ++second) {
    for (std::size_t first = 0; first < kPlanePaletteSize; ++first) {
      std::array<std::uint8_t, sizeof(std::uint64_t)> bytes{};
      put_rgb(bytes.data(), palette[first]);
      put_rgb(bytes.data() + kBytesPerPixel, palette[second]);
      table[combined_index(first, second)] = std::bit_cast<std::uint64_t>(bytes);
    }
  }
  return table;
}

PixelTable make_pixel_table(const std::array<Rgb, kCombinedIndexCount>& colors) {
  PixelTable table;
  for (std::size_t entry = 0; entry < kCombinedIndexCount; ++entry) {
    std::array<std::uint8_t, sizeof(std::uint32_t)> bytes{};
    put_rgb(bytes.data(), colors[entry]);
    table[entry] = std::bit_cast<std::uint32_t>(bytes);
  }
  return table;
}

// Every store but the row's last writes a whole word whose spare bytes the next store
// overwrites; the last one writes only its own bytes, so nothing lands past the frame.
// The indexes are bytes below 16, so every combined lookup stays inside the 256 entries.
void write_pair_row(const PairTable& table, const IndexRow& indexes, std::uint8_t* out) {
  const auto pair_entry = [&](std::size_t pair) {
    return table[static_cast<std::uint8_t>(
        combined_index(indexes[kPixelsPerPair * pair], indexes[kPixelsPerPair * pair + 1]))];
  };
  for (std::size_t pair = 0; pair + 1 < kPairsPerRow; ++pair) {
    const std::uint64_t entry = pair_entry(pair);
    std::memcpy(out + pair * kPairBytes, &entry, sizeof entry);
  }
  const std::uint64_t last = pair_entry(kPairsPerRow - 1);
  std::memcpy(out + (kPairsPerRow - 1) * kPairBytes, &last, kPairBytes);
}

void write_combined_row(const PixelTable& table, PaddedIndexRow primary, PaddedIndexRow secondary,
                        std::uint8_t* out) {
  // Combining the whole row first lets the compiler do it 16 bytes at a time.
  std::array<std::uint8_t, kPaddedRowLength> combined;
  for (std::size_t x = 0; x < kPaddedRowLength; ++x) {
    combined[x] = static_cast<std::uint8_t>(combined_index(primary[x], secondary[x]));
  }
  // Two pixels per store: the second entry moves up next to the first, and the word's two spare
  // bytes are overwritten by the next store.
  constexpr unsigned kSecondPixelShift = kBytesPerPixel * 8;
  const auto pair_word = [&](std::size_t x) {
    return std::uint64_t{table[combined[x]]} |
           (std::uint64_t{table[combined[x + 1]]} << kSecondPixelShift);
  };
  std::size_t x = 0;
  for (; x + kPixelsPerPair < kFrameWidth; x += kPixelsPerPair) {
    const std::uint64_t word = pair_word(x);
    std::memcpy(out + x * kBytesPerPixel, &word, sizeof word);
  }
  const std::uint64_t last = pair_word(x);
  std::memcpy(out + x * kBytesPerPixel, &last, kPairBytes);
}

}  // namespace tilegrab
