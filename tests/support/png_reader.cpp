// png_reader.cpp - reads PNG files with libpng, independently of tilegrab's own writer
#include "support/png_reader.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tilegrab::testing {
namespace {

// Decodes PNG files held in memory through libpng, and separately splits them into chunks without
// it. read_png loads a file and throws on failure, leaving the work to decode_png, which reports
// failure as false with a message. While decoding, libpng draws its input through a ReadCursor; on
// an error keep_error stores the text in the ErrorSink and jumps back into decode_rows, so that
// success and failure share one cleanup. png_chunks checks the signature and the lengths, but no
// CRC.
constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkFramingBytes = 12;  // length, type and CRC
constexpr std::size_t kChunkTypeOffset = 4;
constexpr std::size_t kChunkTypeBytes = 4;

struct ReadCursor {
  std::span<const std::uint8_t> file;
  std::size_t offset = 0;
};

struct ErrorSink {
  char message[256] = {};
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // offset never passes the size, so this difference cannot wrap, as a sum of offset and length
  // might.
  if (cursor->file.size() - cursor->offset < length) {
    // png_error does not return, so the copy below is not reached.
    png_error(png, "read past the end of the file");
  }
  std::memcpy(out, cursor->file.data() + cursor->offset, length);
  cursor->offset += length;
}

// libpng is C: an error leaves through longjmp, never through an exception thrown across it.
void keep_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  // The last byte stays zero from the initializer, so a longer message is cut to 255 characters
  // and still terminated.
  std::strncpy(sink->message, message, sizeof(sink->message) - 1);
  png_longjmp(png, 1);
}

// Given in place of libpng's default handler, which would print to standard error.
void ignore_warning(png_structp, png_const_charp) {}

// Only plain C data lives in this frame, so the longjmp of an error skips no destructor; the
// vectors are sized and filled in the caller's frame through `rows`.
bool decode_rows(png_structp png, png_infop info, ReadCursor& cursor, DecodedPng& image,
                 std::vector<png_bytep>& rows) {
  // Set before the reading starts: a later error arrives here a second time, with 1.
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_set_read_fn(png, &cursor, read_from_memory);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.bit_depth = png_get_bit_depth(png, info);
  image.color_type = png_get_color_type(png, info);
  image.interlace_type = png_get_interlace_type(png, info);
  // No transformation is asked for, so pixels stay packed as in the file: 10 pixels of 4 bits take
  // 5 bytes.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  // Sized before the row pointers are taken, since a later resize could move the pixels.
  image.pixels.resize(row_bytes * image.height);
  rows.resize(image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    rows[y] = image.pixels.data() + y * row_bytes;
  }
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so damage behind the pixels fails the decoding too.
  png_read_end(png, nullptr);
  return true;
}

std::uint32_t big_endian_32(const std::uint8_t* bytes) {
  // Widened before shifting, because a byte promoted to int could overflow at << 24. The bytes 0,
  // 0, 1, 44 give 300.
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

bool decode_png(std::span<const std::uint8_t> file, DecodedPng& image, std::string& error) {
  ErrorSink sink;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, keep_error, ignore_warning);
  png_infop info = png_create_info_struct(png);
  ReadCursor cursor{file};
  std::vector<png_bytep> rows;
  const bool decoded = decode_rows(png, info, cursor, image, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!decoded) {
    error = sink.message;
  }
  return decoded;
}

DecodedPng read_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + path);
  }
  const std::vector<std::uint8_t> file(std::istreambuf_iterator<char>(in), {});
  DecodedPng image;
  std::string error;
  if (!decode_png(file, image, error)) {
    throw std::runtime_error("libpng: " + error + " (" + path + ")");
  }
  return image;
}

std::vector<PngChunk> png_chunks(std::span<const std::uint8_t> file) {
  static constexpr std::uint8_t kSignature[kSignatureBytes] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (file.size() < kSignatureBytes ||
      !std::equal(std::begin(kSignature), std::end(kSignature), file.begin())) {
    return {};
  }
  std::vector<PngChunk> chunks;
  std::size_t offset = kSignatureBytes;
  while (offset < file.size()) {
    // Once 12 bytes are known to be left, the subtraction below cannot wrap. A truncated file
    // gives an empty list, not the chunks before the break.
    if (file.size() - offset < kChunkFramingBytes) {
      return {};
    }
    // Counts the data alone: a header chunk of length 13 takes 25 bytes here.
    const std::size_t length = big_endian_32(file.data() + offset);
    if (file.size() - offset - kChunkFramingBytes < length) {
      return {};
    }
    const auto chunk = file.subspan(offset, kChunkFramingBytes + length);
    chunks.push_back(
        PngChunk{std::string(reinterpret_cast<const char*>(chunk.data() + kChunkTypeOffset),
                             kChunkTypeBytes),
                 std::vector<std::uint8_t>(chunk.begin(), chunk.end())});
    offset += chunk.size();
  }
  return chunks;
}

}  // namespace tilegrab::testing
