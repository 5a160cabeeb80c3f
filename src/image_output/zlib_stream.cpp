// zlib_stream.cpp - zlib streams at the PNG deflate level, compressed with ISA-L's igzip
#include "image_output/zlib_stream.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

#include "image_output/png_constants.hpp"

namespace tilegrab {
namespace {

static_assert(kDeflateLevel == 1, "the level buffer below is sized for igzip level 1");
constexpr std::size_t kLevelBufferBytes = ISAL_DEF_LVL1_DEFAULT;

std::uint32_t clamp_to_32_bits(std::size_t size) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::string igzip_error_text(int code) {
  switch (code) {
    case COMP_OK:
      return "no error";
    case STATELESS_OVERFLOW:
      return "igzip: the output buffer is too small";
    case ISAL_INVALID_STATE:
      return "igzip: invalid stream state";
    case ISAL_INVALID_LEVEL:
      return "igzip: invalid compression level";
    case ISAL_INVALID_LEVEL_BUF:
      return "igzip: invalid buffer for the compression level";
    case INVALID_FLUSH:
      return "igzip: invalid flush type";
    case INVALID_PARAM:
      return "igzip: invalid parameter";
    case ISAL_INVALID_OPERATION:
      return "igzip: invalid operation";
    default:
      return "igzip: unknown error " + std::to_string(code);
  }
}

// The stream state is tens of kilobytes: it lives on the heap, not the stack. It is left
// uninitialised here; start() initialises what igzip reads.
ZlibCompressor::ZlibCompressor()
    : stream_(std::make_unique_for_overwrite<isal_zstream>()),
      level_buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kLevelBufferBytes)) {}

ZlibCompressor::~ZlibCompressor() = default;

void ZlibCompressor::start(std::span<const std::uint8_t> input) {
  isal_deflate_init(stream_.get());
  stream_->level = kDeflateLevel;
  stream_->level_buf = level_buffer_.get();
  stream_->level_buf_size = kLevelBufferBytes;
  stream_->gzip_flag = IGZIP_ZLIB;
  stream_->flush = NO_FLUSH;
  stream_->end_of_stream = 1;  // all the input is given at once
  // igzip never writes through next_in; its field is not const only for C's sake.
  stream_->next_in = const_cast<std::uint8_t*>(input.data());
  stream_->avail_in = clamp_to_32_bits(input.size());
}

Result<std::size_t> ZlibCompressor::compress_into(std::span<std::uint8_t> output) {
  stream_->next_out = output.data();
  stream_->avail_out = clamp_to_32_bits(output.size());
  const std::uint32_t input_before = stream_->avail_in;
  const int result = isal_deflate(stream_.get());
  if (result != COMP_OK) {
    return failed(Failure(kWritePngStep, igzip_error_text(result)));
  }
  const auto written = static_cast<std::size_t>(stream_->next_out - output.data());
  if (written == 0 && stream_->avail_in == input_before && !finished() && !output.empty()) {
    return failed(Failure(kWritePngStep, "igzip: the stream stopped before its end"));
  }
  return written;
}

// COMP_OK only says that a call went well: the stream is complete once igzip reaches its end
// state.
bool ZlibCompressor::finished() const {
  return stream_->internal_state.state == ZSTATE_END;
}

}  // namespace tilegrab
