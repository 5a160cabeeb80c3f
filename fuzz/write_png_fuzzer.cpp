// write_png_fuzzer.cpp - frames encoded by the PNG encoder read back with libpng's reader
//
// The input, repeated to fill the frame, gives frames from flat to noisy. Each one is encoded
// into the bytes the program writes to a file, then read back: libpng must decode them to the
// same pixels, and the file holds the chunks IHDR, IDAT and IEND and nothing else. One encoder
// serves every input, as one serves every frame of a run; a second one, whose compressor lives
// elsewhere in memory, must write the same bytes.
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "image_output/png_encoder.hpp"
#include "render/frame_image.hpp"
#include "support/png_reader.hpp"

namespace tilegrab::fuzzing {
namespace {

constexpr int kBitDepth = 8;
constexpr ImageSize kFrameSize{kFrameWidth, kFrameHeight};

}  // namespace
}  // namespace tilegrab::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilegrab;
  using namespace tilegrab::fuzzing;
  static PngEncoder encoder(kFrameSize);
  static EncodedPng png(kFrameSize);
  static PngEncoder other_encoder(kFrameSize);
  static EncodedPng other_png(kFrameSize);

  FrameImage frame;
  const auto pixels = frame.bytes();
  for (std::size_t index = 0; index < kFrameBytes; ++index) {
    pixels[index] = size == 0 ? 0 : data[index % size];
  }

  const Status encoded = encoder.encode(frame.bytes(), png);
  FUZZ_CHECK(encoded.has_value(), "every frame can be encoded");
  const std::span<const std::uint8_t> file = png.bytes();
  std::vector<std::string> chunk_types;
  for (const testing::PngChunk& chunk : testing::png_chunks(file)) {
    chunk_types.push_back(chunk.type);
  }
  const std::vector<std::string> expected_chunks{"IHDR", "IDAT", "IEND"};
  FUZZ_CHECK(chunk_types == expected_chunks, "the chunks are IHDR, IDAT, IEND only");
  FUZZ_CHECK(other_encoder.encode(frame.bytes(), other_png).has_value() &&
                 std::ranges::equal(other_png.bytes(), file),
             "an encoder elsewhere in memory writes the same bytes");

  testing::DecodedPng image;
  std::string error;
  const bool decoded = testing::decode_png(file, image, error);
  if (!decoded) {
    std::fprintf(stderr, "libpng: %s\n", error.c_str());
  }
  FUZZ_CHECK(decoded, "libpng decodes the file");
  FUZZ_CHECK(image.width == kFrameWidth && image.height == kFrameHeight, "312 x 216 pixels");
  FUZZ_CHECK(image.bit_depth == kBitDepth && image.color_type == PNG_COLOR_TYPE_RGB &&
                 image.interlace_type == PNG_INTERLACE_NONE,
             "8-bit truecolour, not interlaced");
  FUZZ_CHECK(std::equal(image.pixels.begin(), image.pixels.end(), pixels.begin(), pixels.end()),
             "the pixels read back equal the frame");
  return 0;
}
