// png_encoder_test.cpp - images of any size encoded in memory and read back with libpng
#include "image_output/png_encoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/png_reader.hpp"

namespace tilegrab {
namespace {

std::vector<std::uint8_t> random_pixels(ImageSize size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> pixels(size.bytes());
  for (std::uint8_t& byte : pixels) {
    byte = static_cast<std::uint8_t>(generator());
  }
  return pixels;
}

// Decodes `png` with libpng and checks it holds exactly `pixels`, an image of `size`.
void expect_image(const EncodedPng& png, ImageSize size, const std::vector<std::uint8_t>& pixels) {
  testing::DecodedPng image;
  std::string error;
  ASSERT_TRUE(testing::decode_png(png.bytes(), image, error)) << error;
  EXPECT_EQ(image.width, size.width);
  EXPECT_EQ(image.height, size.height);
  EXPECT_EQ(image.bit_depth, 8);
  EXPECT_EQ(image.color_type, 2) << "truecolour";
  EXPECT_EQ(image.pixels, pixels);
}

TEST(PngEncoder, AnySizeReadsBackAsItsPixels) {
  // One pixel, rows narrower than the filter's reach, an odd width, the frame's size, and a tall
  // thin image.
  const ImageSize sizes[] = {{1, 1}, {2, 3}, {7, 5}, {312, 216}, {1, 300}};
  for (const ImageSize size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    PngEncoder encoder(size);
    EncodedPng png(size);
    const std::vector<std::uint8_t> pixels = random_pixels(size, 1);
    ASSERT_TRUE(encoder.encode(pixels, png).has_value());
    expect_image(png, size, pixels);
  }
}

TEST(PngEncoder, OneFileBufferServesEncodersOfOtherSizesAndGrows) {
  const ImageSize wide{312, 216};
  const ImageSize small{3, 2};
  PngEncoder wide_encoder(wide);
  PngEncoder small_encoder(small);
  // Far too little room for random bytes, which compress to more than they are.
  EncodedPng png(std::size_t{64});

  const std::vector<std::uint8_t> first = random_pixels(wide, 2);
  ASSERT_TRUE(wide_encoder.encode(first, png).has_value());
  expect_image(png, wide, first);
  const std::vector<std::uint8_t> second = random_pixels(small, 3);
  ASSERT_TRUE(small_encoder.encode(second, png).has_value());
  expect_image(png, small, second);
}

}  // namespace
}  // namespace tilegrab
