// write_png_bench.cpp - PNG encoding next to its floor and to libpng + zlib on the same frames
//
// The floor is what no encoder of this file format can skip: the Paeth filter over the rows and
// one igzip level-1 zlib stream of the result, with every buffer allocated up front. libpng +
// zlib, set to the same filter and level and writing to memory, is what a user would otherwise
// reach for.
#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <png.h>

#include <memory>
#include <vector>

#include "bench_frames.hpp"
#include "files/whole_files.hpp"
#include "image_output/output_file.hpp"
#include "image_output/png_constants.hpp"
#include "image_output/png_encoder.hpp"
#include "image_output/png_file.hpp"
#include "image_output/png_scanlines.hpp"

namespace tilegrab {
namespace {

constexpr ImageSize kFrameSize{kFrameWidth, kFrameHeight};

// Both frames are built on the first call, whichever one is asked for, and then shared by the
// benchmarks here, so each encoder sees the same pixels. Only the typical frame can be null. The
// run is then already marked as skipped, and the caller must return before its timing loop.
const FrameImage* frame_for(benchmark::State& state, bool typical) {
  static const std::unique_ptr<FrameImage> kTypical = bench::typical_frame();
  static const std::unique_ptr<FrameImage> kRandom = bench::random_frame();
  const FrameImage* frame = typical ? kTypical.get() : kRandom.get();
  if (frame == nullptr) {
    state.SkipWithError("the corpus is not there");
  }
  return frame;
}

// Encoder, buffers and output file are made once outside the loop, so an iteration covers only
// create, encode and write. The first step that fails skips the later ones, and its error ends the
// run.
void write_png_to_null(benchmark::State& state, bool typical) {
  const FrameImage* frame = frame_for(state, typical);
  if (frame == nullptr) {
    return;
  }
  PngEncoder encoder(kFrameSize);
  EncodedPng png(kFrameSize);
  WholeFiles files;
  OutputFile file(files);
  for (auto _ : state) {
    const Status written = file.create("/dev/null", FileIdentity{})
                               .and_then([&] { return encoder.encode(frame->bytes(), png); })
                               .and_then([&] { return write_png_file(png.bytes(), file); });
    if (!written) {
      state.SkipWithError(written.error().text().c_str());
      // SkipWithError does not leave a range-based loop by itself.
      break;
    }
  }
}
BENCHMARK_CAPTURE(write_png_to_null, typical, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(write_png_to_null, random, false)->Unit(benchmark::kMicrosecond);

void filter_and_igzip_floor(benchmark::State& state, bool typical) {
  const FrameImage* frame = frame_for(state, typical);
  if (frame == nullptr) {
    return;
  }
  std::vector<std::uint8_t> scanlines(scanlines_bytes(kFrameSize));
  // Sized for igzip level 1, so this constant and kDeflateLevel have to change together.
  std::vector<std::uint8_t> level_buffer(ISAL_DEF_LVL1_DEFAULT);
  // Random bytes do not shrink under deflate, and block and zlib headers come on top. Twice the
  // input leaves room to finish in a single call.
  std::vector<std::uint8_t> compressed(2 * scanlines.size());
  const auto stream = std::make_unique<isal_zstream>();
  for (auto _ : state) {
    filter_scanlines(kFrameSize, frame->bytes(), scanlines);
    // Init puts the stream's settings back to their defaults, so it comes before the assignments
    // below and is repeated for every iteration.
    isal_deflate_init(stream.get());
    stream->level = kDeflateLevel;
    stream->level_buf = level_buffer.data();
    stream->level_buf_size = static_cast<std::uint32_t>(level_buffer.size());
    stream->gzip_flag = IGZIP_ZLIB;
    stream->end_of_stream = 1;
    stream->next_in = scanlines.data();
    stream->avail_in = static_cast<std::uint32_t>(scanlines.size());
    stream->next_out = compressed.data();
    stream->avail_out = static_cast<std::uint32_t>(compressed.size());
    // COMP_OK alone also comes back when the output space runs out. Only ZSTATE_END shows that the
    // stream was completed, trailer included.
    if (isal_deflate(stream.get()) != COMP_OK || stream->internal_state.state != ZSTATE_END) {
      state.SkipWithError("igzip did not finish");
      break;
    }
    benchmark::DoNotOptimize(compressed.data());
  }
}
BENCHMARK_CAPTURE(filter_and_igzip_floor, typical, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(filter_and_igzip_floor, random, false)->Unit(benchmark::kMicrosecond);

// libpng hands over its output in many pieces, so each is added at the end of the vector
// registered with png_set_write_fn.
void append_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given explicitly because libpng replaces a null flush callback with one that treats the io
// pointer as a FILE.
void flush_nothing(png_structp) {}

void libpng_zlib_to_memory(benchmark::State& state, bool typical) {
  const FrameImage* frame = frame_for(state, typical);
  if (frame == nullptr) {
    return;
  }
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> rows(kFrameHeight);
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    // libpng's row type is not const, but writing an image only reads the rows. Row 2, for
    // example, starts 2 * kFrameRowBytes into the frame.
    rows[y] = const_cast<png_bytep>(frame->bytes().data() + y * kFrameRowBytes);
  }
  for (auto _ : state) {
    // Clearing keeps the capacity, so later iterations do not pay for growing the vector again.
    out.clear();
    // A write struct serves one image only, so its setup and teardown are part of the measured
    // time.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_to_vector, flush_nothing);
    png_set_IHDR(png, info, kFrameWidth, kFrameHeight, kBitDepth, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Naming a single filter keeps libpng from trying several per row and choosing among them.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_compression_level(png, kDeflateLevel);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK_CAPTURE(libpng_zlib_to_memory, typical, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(libpng_zlib_to_memory, random, false)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tilegrab

// The main function for the whole linked program, so render_frame_bench.cpp must not define
// another.
BENCHMARK_MAIN();
