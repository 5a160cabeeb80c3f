// write_png_fuzzer.cpp - frames written by write_png read back with libpng's reader
//
// The input, repeated to fill the frame, gives frames from flat to noisy. Each one is written to a
// file in a private temporary folder through OutputFile, exactly as the program writes it, then
// read back: libpng must decode it to the same pixels, and the file holds the chunks IHDR, IDAT
// and IEND and nothing else.
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "image_output/output_file.hpp"
#include "image_output/write_png.hpp"
#include "png_memory_reader.hpp"
#include "render/frame_image.hpp"

namespace tilegrab::fuzzing {
namespace {

constexpr int kBitDepth = 8;

// A folder of its own for the life of the fuzz process, removed when it ends.
class ScratchFile {
 public:
  ScratchFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tilegrab-png-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    folder_ = pattern;
    path_ = folder_ + "/frame.png";
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

std::vector<std::uint8_t> read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace
}  // namespace tilegrab::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilegrab;
  using namespace tilegrab::fuzzing;
  static const ScratchFile scratch;

  FrameImage frame;
  const auto pixels = frame.bytes();
  for (std::size_t index = 0; index < kFrameBytes; ++index) {
    pixels[index] = size == 0 ? 0 : data[index % size];
  }

  {
    OutputFile file = OutputFile::create(scratch.path().c_str());
    const Status written = write_png(frame.bytes(), file);
    FUZZ_CHECK(written.ok(), "write_png succeeds on a writable file");
    FUZZ_CHECK(file.flush().ok(), "nothing is left to flush after write_png");
  }

  const std::vector<std::uint8_t> file = read_whole(scratch.path());
  const std::vector<std::string> expected_chunks{"IHDR", "IDAT", "IEND"};
  FUZZ_CHECK(png_chunk_types(file) == expected_chunks, "the chunks are IHDR, IDAT, IEND only");

  DecodedImage image;
  std::string error;
  const bool decoded = decode_png(file, image, error);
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
