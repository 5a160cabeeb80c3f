// zlib_stream.hpp - zlib streams at the PNG deflate level, compressed with ISA-L's igzip
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/result.hpp"

struct isal_zstream;

namespace tilegrab {

// One compressor, reused stream after stream: its igzip state and level buffer are allocated
// once, when it is made (which may throw std::bad_alloc). The same input gives the same stream
// wherever the state lives in memory. igzip writes the deflate stream; the zlib wrapper around
// it, two bytes before and the input's Adler-32 after, is written here.
class ZlibCompressor {
 public:
  ZlibCompressor();
  // With its igzip state in `state`, which the caller keeps until the compressor is gone: tests
  // place it at the addresses they choose.
  explicit ZlibCompressor(isal_zstream& state);
  ~ZlibCompressor();
  ZlibCompressor(const ZlibCompressor&) = delete;
  ZlibCompressor& operator=(const ZlibCompressor&) = delete;

  // Begins a new stream of all of `input`, which must stay in place until the stream is done.
  void start(std::span<const std::uint8_t> input);

  // Compresses on into `output` (after start()); returns the bytes written there. Call again
  // with more room until finished(). Fails with "write png" and igzip's description.
  Result<std::size_t> compress_into(std::span<std::uint8_t> output);

  // True once the whole stream, with its zlib header and Adler-32, has been written.
  bool finished() const;

 private:
  // Copies what `output` has room for of `bytes` from `*written` on; returns how much.
  static std::size_t put_wrapper(std::span<const std::uint8_t> bytes, std::size_t* written,
                                 std::span<std::uint8_t> output);
  bool deflate_finished() const;

  std::unique_ptr<isal_zstream> owned_stream_;
  isal_zstream* stream_;
  std::unique_ptr<std::uint8_t[]> level_buffer_;
  // The input not yet handed to igzip while its first call runs on the first bytes alone.
  std::uint32_t held_back_ = 0;
  // The zlib trailer, the input's Adler-32, and how much of the header and the trailer is out.
  std::array<std::uint8_t, 4> trailer_{};
  std::size_t header_written_ = 0;
  std::size_t trailer_written_ = 0;
};

// The text for one of igzip's compression return codes.
std::string igzip_error_text(int code);

}  // namespace tilegrab
