// hold_pass_bench.cpp - the two hold operations over the largest real files, next to their floors
//
// Each benchmark reports its own time and, as counters measured in the same iterations, its
// floor: for --held-frames the time to write the PNG files it writes (create, write_png, flush,
// close), for --hold-histogram the bare decode pass. `x_floor` is the ratio of the two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "decoder/apply_pack.hpp"
#include "decoder/decode_pass.hpp"
#include "files/whole_files.hpp"
#include "holds/analyze_holds.hpp"
#include "image_output/output_file.hpp"
#include "image_output/png_encoder.hpp"
#include "image_output/png_file.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {
namespace {

constexpr std::size_t kLargestFiles = 2;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The corpus's largest .cdg files, largest first.
std::vector<std::string> largest_corpus_files() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(TILEGRAB_CORPUS_DIR, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".cdg") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::filesystem::file_size(a) > std::filesystem::file_size(b);
  });
  files.resize(std::min(files.size(), kLargestFiles));
  return std::vector<std::string>(files.begin(), files.end());
}

std::vector<std::uint8_t> read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// A scratch folder for the frames, removed afterwards. It is kept in memory where the system
// allows it, so that disk write-back does not swamp what is measured.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = std::filesystem::is_directory("/dev/shm")
                              ? "/dev/shm/tilegrab-bench-XXXXXX"
                              : "/tmp/tilegrab-bench-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "/tmp";
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sends standard error to /dev/null while it lives, so the progress lines cost what they cost
// on a terminal-less run and do not flood the report.
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~QuietStderr() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// The floor of --held-frames: the time it takes to write, as PNG files of the same names, exactly
// the frames that the run writes. The frames are found and rendered by a pass of its own, outside
// the clock; only creating, writing, flushing and closing each file is timed.
struct WriteFloor {
  std::size_t frames = 0;
  double seconds = 0;
  double render_seconds = 0;  // rendering the frames the run renders, for the breakdown
};

WriteFloor write_floor(std::span<const std::uint8_t> packs, DecodeMode mode,
                       std::uint64_t min_held_packs, const std::string& out_base) {
  WriteFloor floor;
  const auto live = std::make_unique<DisplayState>();
  constexpr ImageSize kFrameSize{kFrameWidth, kFrameHeight};
  const auto encoder_buffers = std::make_unique<PngEncoder>(kFrameSize);
  PngEncoder& encoder = *encoder_buffers;
  EncodedPng png(kFrameSize);
  WholeFiles files;
  const auto file_buffer = std::make_unique<OutputFile>(files);
  OutputFile& file = *file_buffer;
  std::unique_ptr<FrameImage> previous;
  std::unique_ptr<FrameImage> held;
  std::uint64_t hold_start = 0;
  std::uint64_t hold_length = 0;
  for (std::size_t index = 0; index < pack_count(packs); ++index) {
    if (hold_length == min_held_packs && !held) {
      const Clock::time_point start = Clock::now();
      held = std::make_unique<FrameImage>(render_frame(*live, mode));
      floor.render_seconds += seconds_since(start);
    }
    if (!apply_pack(*live, pack_at(packs, index), mode)) {
      ++hold_length;
      continue;
    }
    if (held && !(previous && *previous == *held)) {
      char name[32];
      std::snprintf(name, sizeof name, "_%07llu.png", static_cast<unsigned long long>(hold_start));
      const std::string path = out_base + name;
      const Clock::time_point start = Clock::now();
      const Status written = file.create(path.c_str(), FileIdentity{})
                                 .and_then([&] { return encoder.encode(held->bytes(), png); })
                                 .and_then([&] { return write_png_file(png.bytes(), file); });
      if (!written) {
        std::fprintf(stderr, "%s\n", written.error().text().c_str());
        std::abort();
      }
      floor.seconds += seconds_since(start);
      ++floor.frames;
      previous = std::move(held);
    }
    held.reset();
    hold_start = index + 1;
    hold_length = 0;
  }
  return floor;
}

void held_frames(benchmark::State& state, const std::string& path, std::uint64_t min_held_packs) {
  const std::vector<std::uint8_t> packs = read_whole(path);
  const ScratchDir dir;
  const std::string out_base = dir.path() + "/f";
  double run_seconds = 0;
  double floor_seconds = 0;
  double render_seconds = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    const QuietStderr quiet;
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(
        analyze_holds(HeldFrameOutput{out_base, min_held_packs}, packs, DecodeMode::cdg));
    const double seconds = seconds_since(start);
    state.SetIterationTime(seconds);
    run_seconds += seconds;
    const WriteFloor floor = write_floor(packs, DecodeMode::cdg, min_held_packs, out_base);
    floor_seconds += floor.seconds;
    render_seconds += floor.render_seconds;
    frames = floor.frames;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["floor_ms"] = floor_seconds / static_cast<double>(state.iterations()) * 1e3;
  state.counters["x_floor"] = run_seconds / floor_seconds;
  // The run also renders every frame it compares; with that added the rest is the decode pass.
  state.counters["render_ms"] = render_seconds / static_cast<double>(state.iterations()) * 1e3;
  state.counters["x_floor_and_render"] = run_seconds / (floor_seconds + render_seconds);
}

void hold_histogram(benchmark::State& state, const std::string& path) {
  const std::vector<std::uint8_t> packs = read_whole(path);
  double run_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(analyze_holds(std::nullopt, packs, DecodeMode::cdg));
    const double seconds = seconds_since(start);
    state.SetIterationTime(seconds);
    run_seconds += seconds;

    start = Clock::now();
    // The bare decode pass, through the same DecodePass the hold analysis uses.
    DecodePass live(DecodeMode::cdg);
    bool any_change = false;
    for (std::size_t index = 0; index < pack_count(packs); ++index) {
      any_change |= live.apply(pack_at(packs, index));
    }
    benchmark::DoNotOptimize(any_change);
    floor_seconds += seconds_since(start);
  }
  state.counters["decode_ms"] = floor_seconds / static_cast<double>(state.iterations()) * 1e3;
  state.counters["x_floor"] = run_seconds / floor_seconds;
}

}  // namespace
}  // namespace tilegrab

int main(int argc, char** argv) {
  for (const std::string& path : tilegrab::largest_corpus_files()) {
    const std::string name = std::filesystem::path(path).stem().string();
    for (const std::uint64_t threshold : {1u, 300u}) {
      benchmark::RegisterBenchmark(
          ("held_frames/" + name + "/" + std::to_string(threshold)).c_str(), tilegrab::held_frames,
          path, threshold)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("hold_histogram/" + name).c_str(), tilegrab::hold_histogram, path)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
