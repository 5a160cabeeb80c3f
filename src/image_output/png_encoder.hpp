// png_encoder.hpp - a frame as a whole PNG file in memory, its buffers reused frame after frame
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/result.hpp"
#include "image_output/zlib_stream.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

// Owns everything one encoding needs: the scanlines, the igzip state with its level buffer, and
// the bytes of the file. All of it is allocated when the encoder is made (which may throw
// std::bad_alloc); encoding a frame allocates nothing, unless a frame compresses so badly that
// the file outgrows its first buffer.
class PngEncoder {
 public:
  PngEncoder();

  // The PNG file of `pixels` (one FrameImage): 312 x 216 truecolour, the signature, IHDR, one
  // IDAT holding the Paeth-filtered rows as one zlib stream at deflate level 1, and IEND. The
  // bytes stay valid until the next call. Fails with "write png" and igzip's description.
  Result<std::span<const std::uint8_t>> encode(std::span<const std::uint8_t, kFrameBytes> pixels);

 private:
  // Makes room for at least `needed` bytes of file, keeping the first `kept`.
  void grow_file(std::size_t needed, std::size_t kept);

  std::unique_ptr<std::uint8_t[]> scanlines_;
  ZlibCompressor compressor_;
  std::unique_ptr<std::uint8_t[]> file_;
  std::size_t file_capacity_ = 0;
};

}  // namespace tilegrab
