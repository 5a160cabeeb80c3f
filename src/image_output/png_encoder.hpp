// png_encoder.hpp - an RGB image as a whole PNG file in memory, its buffers reused image after
// image
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/result.hpp"
#include "image_output/image_size.hpp"
#include "image_output/zlib_stream.hpp"

namespace tilegrab {

// The bytes of one encoded PNG file, in a buffer that is kept and reused for the next file. Made
// with room for any image of a size (which may throw std::bad_alloc), it grows only for an image
// that compresses worse than stored blocks would; made with less, it grows for any file beyond it.
class EncodedPng {
 public:
  // With room for the file of any image of `size`.
  explicit EncodedPng(ImageSize size);
  // With room for `first_capacity` bytes to begin with (at least enough for the header).
  explicit EncodedPng(std::size_t first_capacity);

  std::span<const std::uint8_t> bytes() const { return {buffer_.get(), size_}; }

 private:
  friend class PngEncoder;

  // Makes room for at least `needed` bytes, keeping the first `kept`.
  void grow(std::size_t needed, std::size_t kept);

  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Encodes images of one size. Owns what one encoding works in: the scanlines and the igzip state
// with its level buffer, all allocated when the encoder is made (which may throw
// std::bad_alloc). Encoding allocates nothing.
class PngEncoder {
 public:
  // For images of `size`, at least 1 x 1 and at most 2^31 - 1 pixels each way.
  explicit PngEncoder(ImageSize size);

  // Writes the PNG file of `pixels`, the size.bytes() bytes of one image of the encoder's size,
  // into `png`: 8-bit truecolour, the signature, IHDR, one IDAT holding the Paeth-filtered rows as
  // one zlib stream at deflate level 1, and IEND. Fails with "write png" and igzip's description.
  Status encode(std::span<const std::uint8_t> pixels, EncodedPng& png);

 private:
  ImageSize size_;
  std::unique_ptr<std::uint8_t[]> scanlines_;
  ZlibCompressor compressor_;
};

}  // namespace tilegrab
