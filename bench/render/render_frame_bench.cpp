// render_frame_bench.cpp - render_frame in each display mode, next to filling one frame
//
// Linked into one program with write_png_bench.cpp, so one run compares a render with a write.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_frames.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {
namespace {

constexpr int kFillByte = 8;

// The floor: a fresh frame filled with one byte, which is what the initial screen looks like.
void BM_MemsetFrame(benchmark::State& state) {
  for (auto _ : state) {
    FrameImage frame;
    std::memset(frame.bytes().data(), kFillByte, kFrameBytes);
    benchmark::DoNotOptimize(frame.bytes().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemsetFrame);

void render(benchmark::State& state, DecodeMode mode, DisplayMode display_mode) {
  const auto display = bench::random_state(display_mode);
  for (auto _ : state) {
    FrameImage frame = render_frame(*display, mode);
    benchmark::DoNotOptimize(frame.bytes().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(render, cdg, DecodeMode::cdg, DisplayMode::PrimaryOnly);
BENCHMARK_CAPTURE(render, cdeg_primary_only, DecodeMode::cdeg, DisplayMode::PrimaryOnly);
BENCHMARK_CAPTURE(render, cdeg_secondary_only, DecodeMode::cdeg, DisplayMode::SecondaryOnly);
BENCHMARK_CAPTURE(render, cdeg_mixed, DecodeMode::cdeg, DisplayMode::Mixed);
BENCHMARK_CAPTURE(render, cdeg_color256, DecodeMode::cdeg, DisplayMode::Color256);

}  // namespace
}  // namespace tilegrab
