// zlib_stream.cpp - one zlib stream at the PNG deflate level, compressed with ISA-L's igzip
#include "image_output/zlib_stream.hpp"

#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <limits>
#include <memory>

#include "image_output/png_constants.hpp"

namespace tilegrab {
namespace {

static_assert(kDeflateLevel == 1, "the level buffer below is sized for igzip level 1");
constexpr std::size_t kLevelBufferBytes = ISAL_DEF_LVL1_DEFAULT;

// Room for the stream in one go: stored blocks cost 5 bytes per 65535, and the zlib wrapper 6.
constexpr std::size_t kFirstOutputSlack = 4096;
std::size_t first_output_size(std::size_t input_size) {
  return input_size + input_size / 64 + kFirstOutputSlack;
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

Status append_zlib_stream(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
    return Status::failure("igzip: input too large for one stream");
  }
  // The stream state is tens of kilobytes: it lives on the heap, not the stack.
  const auto stream = std::make_unique<isal_zstream>();
  const auto level_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kLevelBufferBytes);
  isal_deflate_init(stream.get());
  stream->level = kDeflateLevel;
  stream->level_buf = level_buffer.get();
  stream->level_buf_size = kLevelBufferBytes;
  stream->gzip_flag = IGZIP_ZLIB;
  stream->flush = NO_FLUSH;
  stream->end_of_stream = 1;  // all the input is given at once
  // igzip never writes through next_in; its field is not const only for C's sake.
  stream->next_in = const_cast<std::uint8_t*>(input.data());
  stream->avail_in = static_cast<std::uint32_t>(input.size());

  const std::size_t start = out.size();
  std::size_t produced = 0;
  out.resize(start + first_output_size(input.size()));
  // COMP_OK only says that the call went well: the stream is complete once igzip reaches its
  // end state, and until then a full output buffer is grown and the call repeated.
  while (stream->internal_state.state != ZSTATE_END) {
    if (produced == out.size() - start) {
      out.resize(start + 2 * produced);
    }
    std::uint8_t* const next_out = out.data() + start + produced;
    stream->next_out = next_out;
    stream->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(
        out.size() - start - produced, std::numeric_limits<std::uint32_t>::max()));
    const std::uint32_t input_before = stream->avail_in;
    const int result = isal_deflate(stream.get());
    if (result != COMP_OK) {
      out.resize(start);
      return Status::failure(igzip_error_text(result));
    }
    const auto written = static_cast<std::size_t>(stream->next_out - next_out);
    produced += written;
    if (written == 0 && stream->avail_in == input_before &&
        stream->internal_state.state != ZSTATE_END) {
      out.resize(start);
      return Status::failure("igzip: the stream stopped before its end");
    }
  }
  out.resize(start + produced);
  return Status::success();
}

}  // namespace tilegrab
