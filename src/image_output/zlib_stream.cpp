// zlib_stream.cpp - zlib streams at the PNG deflate level, compressed with ISA-L's igzip
#include "image_output/zlib_stream.hpp"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "image_output/png_constants.hpp"

namespace tilegrab {
namespace {

static_assert(kDeflateLevel == 1, "the level buffer below is sized for igzip level 1");
constexpr std::size_t kLevelBufferBytes = ISAL_DEF_LVL1_DEFAULT;

// igzip (ISA-L 2.30 to 2.32 at least) makes a stream's bytes depend on where its state lives.
// In the level 1 and 2 deflate body, igzip/igzip_icf_body_h1_gr_bt.asm, the branch that starts
// a fresh stream (.write_first_byte) hashes input position 2 from a register that still holds
// the isal_zstream pointer instead of the input bytes: the main loop copies the loaded input
// into that register before it shifts it, and this branch misses the copy. Position 2 then
// lands in the hash bucket of crc32c(state address >> 16), and a later match search may try a
// candidate two bytes off. The stream stays valid and decodes to the same data, but another
// thread, run or machine can choose another match and write other bytes.
//
// The first call is therefore given exactly ISAL_LOOK_AHEAD + 1 bytes, without end_of_stream:
// igzip takes them into its own buffer, so the first-byte branch ends before the faulty hash,
// and the rest of the input follows in the next call. Only the public interface is used. On
// real screens it costs about 1 % of the compression time and 0.3 % of the file size; a frame of
// random noise, which no CD+G screen comes near, takes twice as long: igzip's path for input given
// in parts is slower on data it cannot compress. It can go once the distribution's ISA-L copies the
// input into that register in .write_first_byte: tests/image_output/deflate_placement_test.cpp
// fails then, to say so.
constexpr std::uint32_t kFirstCallBytes = ISAL_LOOK_AHEAD + 1;

// The zlib header: deflate with a 32 KiB window (CMF), the fastest level and the check bits
// that make the pair a multiple of 31 (FLG). igzip's own zlib streams start the same.
constexpr std::array<std::uint8_t, 2> kZlibHeader{0x78, 0x01};
static_assert((kZlibHeader[0] * 256 + kZlibHeader[1]) % 31 == 0);
constexpr std::uint32_t kAdler32Start = 1;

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
    : owned_stream_(std::make_unique_for_overwrite<isal_zstream>()),
      stream_(owned_stream_.get()),
      level_buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kLevelBufferBytes)) {}

ZlibCompressor::ZlibCompressor(isal_zstream& state)
    : stream_(&state),
      level_buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kLevelBufferBytes)) {}

ZlibCompressor::~ZlibCompressor() = default;

void ZlibCompressor::start(std::span<const std::uint8_t> input) {
  isal_deflate_init(stream_);
  stream_->level = kDeflateLevel;
  stream_->level_buf = level_buffer_.get();
  stream_->level_buf_size = kLevelBufferBytes;
  // A raw deflate stream: igzip's Adler-32 reads the input at a quarter of the speed of
  // libdeflate's on processors with AVX-512, so the wrapper is written here, with libdeflate's.
  stream_->gzip_flag = IGZIP_DEFLATE;
  const std::uint32_t adler = libdeflate_adler32(kAdler32Start, input.data(), input.size());
  for (std::size_t byte = 0; byte < trailer_.size(); ++byte) {
    trailer_[byte] = static_cast<std::uint8_t>(adler >> (8 * (trailer_.size() - 1 - byte)));
  }
  header_written_ = 0;
  trailer_written_ = 0;
  stream_->flush = NO_FLUSH;
  // igzip never writes through next_in; its field is not const only for C's sake.
  stream_->next_in = const_cast<std::uint8_t*>(input.data());
  const std::uint32_t size = clamp_to_32_bits(input.size());
  // The first call sees the first bytes alone (see kFirstCallBytes); an input no longer than
  // them is given at once.
  held_back_ = size > kFirstCallBytes ? size - kFirstCallBytes : 0;
  stream_->avail_in = size - held_back_;
  stream_->end_of_stream = held_back_ == 0 ? 1 : 0;
}

std::size_t ZlibCompressor::put_wrapper(std::span<const std::uint8_t> bytes, std::size_t* written,
                                        std::span<std::uint8_t> output) {
  const std::size_t count = std::min(bytes.size() - *written, output.size());
  std::memcpy(output.data(), bytes.data() + *written, count);
  *written += count;
  return count;
}

Result<std::size_t> ZlibCompressor::compress_into(std::span<std::uint8_t> output) {
  std::size_t written = put_wrapper(kZlibHeader, &header_written_, output);
  if (header_written_ == kZlibHeader.size() && !deflate_finished()) {
    const std::span<std::uint8_t> room = output.subspan(written);
    stream_->next_out = room.data();
    stream_->avail_out = clamp_to_32_bits(room.size());
    const std::uint32_t input_before = stream_->avail_in;
    const int result = isal_deflate(stream_);
    if (result != COMP_OK) {
      return failed(Failure(kWritePngStep, igzip_error_text(result)));
    }
    const auto deflated = static_cast<std::size_t>(stream_->next_out - room.data());
    const bool moved = deflated != 0 || stream_->avail_in != input_before || deflate_finished();
    if (held_back_ != 0 && stream_->avail_in == 0) {
      // igzip has taken the first bytes: the rest of the input follows them.
      stream_->avail_in = held_back_;
      stream_->end_of_stream = 1;
      held_back_ = 0;
    }
    if (!moved && !room.empty()) {
      return failed(Failure(kWritePngStep, "igzip: the stream stopped before its end"));
    }
    written += deflated;
  }
  if (deflate_finished()) {
    written += put_wrapper(trailer_, &trailer_written_, output.subspan(written));
  }
  return written;
}

// COMP_OK only says that a call went well: the deflate stream is complete once igzip reaches its
// end state.
bool ZlibCompressor::deflate_finished() const {
  return stream_->internal_state.state == ZSTATE_END;
}

bool ZlibCompressor::finished() const {
  return deflate_finished() && trailer_written_ == trailer_.size();
}

}  // namespace tilegrab
