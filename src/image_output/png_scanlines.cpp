// png_scanlines.cpp - a frame as PNG scanlines: filter-type byte and Paeth-filtered row each
#include "image_output/png_scanlines.hpp"

#include <array>

#include "image_output/paeth_filter.hpp"

namespace tilegrab {

void filter_scanlines(std::span<const std::uint8_t, kFrameBytes> pixels,
                      std::span<std::uint8_t, kImageDataBytes> scanlines) {
  static constexpr std::array<std::uint8_t, kFrameRowBytes> kZeroRow{};
  std::span<const std::uint8_t> prior(kZeroRow);
  for (std::size_t row_index = 0; row_index < kFrameHeight; ++row_index) {
    const auto row = pixels.subspan(row_index * kFrameRowBytes, kFrameRowBytes);
    std::uint8_t* const scanline = scanlines.data() + row_index * kScanlineBytes;
    scanline[0] = kFilterTypePaeth;
    paeth_filter_row(row, prior, scanline + 1);
    prior = row;
  }
}

}  // namespace tilegrab
