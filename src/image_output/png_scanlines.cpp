// png_scanlines.cpp - an RGB image as PNG scanlines: filter-type byte and Paeth-filtered row each
#include "image_output/png_scanlines.hpp"

#include "common/failure_report.hpp"
#include "image_output/paeth_filter.hpp"

namespace tilegrab {
namespace {

// The first row filtered against a row of zeros. The Paeth predictor of (left, 0, 0) is always
// `left`, so this is each byte less the byte one pixel to its left, and needs no row of zeros.
void filter_first_row(std::span<const std::uint8_t> row, std::uint8_t* out) {
  for (std::size_t index = 0; index < row.size(); ++index) {
    const std::uint8_t left = index >= kPaethPixelBytes ? row[index - kPaethPixelBytes] : 0;
    out[index] = static_cast<std::uint8_t>(row[index] - left);
  }
}

}  // namespace

void filter_scanlines(ImageSize size, std::span<const std::uint8_t> pixels,
                      std::span<std::uint8_t> scanlines) {
  check_invariant(pixels.size() == size.bytes() && scanlines.size() == scanlines_bytes(size),
                  "the pixels and the scanlines fit the image size");
  const std::size_t row_bytes = size.row_bytes();
  const std::size_t scanline_bytes = kFilterTypeBytes + row_bytes;
  for (std::size_t row_index = 0; row_index < size.height; ++row_index) {
    const auto row = pixels.subspan(row_index * row_bytes, row_bytes);
    std::uint8_t* const scanline = scanlines.data() + row_index * scanline_bytes;
    scanline[0] = kFilterTypePaeth;
    if (row_index == 0) {
      filter_first_row(row, scanline + kFilterTypeBytes);
    } else {
      const auto prior = pixels.subspan((row_index - 1) * row_bytes, row_bytes);
      paeth_filter_row(row, prior, scanline + kFilterTypeBytes);
    }
  }
}

}  // namespace tilegrab
