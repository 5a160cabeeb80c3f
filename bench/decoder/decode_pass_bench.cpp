// decode_pass_bench.cpp - the decoder's whole pass over the largest corpus song, per pack, next to
// a pass that only reads each pack's command and instruction bytes
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decoder/apply_pack.hpp"
#include "decoder/decode_pass.hpp"
#include "decoder/display_state.hpp"

namespace tilegrab {
namespace {

struct Song {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The largest .cdg file of the corpus, read once; empty when the corpus is absent.
const Song& largest_song() {
  static const Song song = [] {
    Song found;
    std::error_code error;
    std::uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TILEGRAB_CORPUS_DIR, error)) {
      if (entry.path().extension() == ".cdg" && entry.is_regular_file() &&
          entry.file_size() > largest) {
        largest = entry.file_size();
        found.name = entry.path().filename().string();
      }
    }
    if (!found.name.empty()) {
      std::ifstream in(std::filesystem::path(TILEGRAB_CORPUS_DIR) / found.name, std::ios::binary);
      found.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return found;
  }();
  return song;
}

// Reports the time per pack and the song; false (with the run skipped) without a corpus.
bool prepare(benchmark::State& state, const Song& song) {
  if (song.bytes.empty()) {
    state.SkipWithError("corpus not found at " TILEGRAB_CORPUS_DIR);
    return false;
  }
  state.SetLabel(song.name);
  return true;
}

void report_per_pack(benchmark::State& state, std::size_t packs) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * packs));
  state.counters["time_per_pack"] =
      benchmark::Counter(static_cast<double>(packs), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The floor: touching bytes 0 and 1 of every pack and nothing else.
void BM_ReadCommandAndInstruction(benchmark::State& state) {
  const Song& song = largest_song();
  if (!prepare(state, song)) {
    return;
  }
  const std::span<const std::uint8_t> bytes(song.bytes);
  const std::size_t packs = pack_count(bytes);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::size_t index = 0; index < packs; ++index) {
      const Pack pack = pack_at(bytes, index);
      sum += pack.command() + pack.instruction();
    }
    benchmark::DoNotOptimize(sum);
  }
  report_per_pack(state, packs);
}

// A whole pass of packs through the dispatch rule alone, on a fresh state.
void BM_ApplyPackLoop(benchmark::State& state, DecodeMode mode) {
  const Song& song = largest_song();
  if (!prepare(state, song)) {
    return;
  }
  const std::span<const std::uint8_t> bytes(song.bytes);
  const std::size_t packs = pack_count(bytes);
  auto display = std::make_unique<DisplayState>();
  std::size_t changed = 0;
  for (auto _ : state) {
    *display = DisplayState{};
    changed = 0;
    for (std::size_t index = 0; index < packs; ++index) {
      changed += apply_pack(*display, pack_at(bytes, index), mode) ? 1 : 0;
    }
    benchmark::DoNotOptimize(changed);
    benchmark::ClobberMemory();
  }
  report_per_pack(state, packs);
  state.counters["changed_packs"] = static_cast<double>(changed);
}

// A whole pass through a DecodePass, the way the hold analysis and snapshots decode a file.
void BM_DecodePass(benchmark::State& state, DecodeMode mode) {
  const Song& song = largest_song();
  if (!prepare(state, song)) {
    return;
  }
  const std::span<const std::uint8_t> bytes(song.bytes);
  const std::size_t packs = pack_count(bytes);
  std::size_t changed = 0;
  for (auto _ : state) {
    // The pass allocates its state once, before the first pack; that is timed here too.
    DecodePass pass(mode);
    changed = 0;
    for (std::size_t index = 0; index < packs; ++index) {
      changed += pass.apply(pack_at(bytes, index)) ? 1 : 0;
    }
    benchmark::DoNotOptimize(changed);
    benchmark::DoNotOptimize(&pass.state());
    benchmark::ClobberMemory();
  }
  report_per_pack(state, packs);
  state.counters["changed_packs"] = static_cast<double>(changed);
}

BENCHMARK(BM_ReadCommandAndInstruction)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ApplyPackLoop, cdg, DecodeMode::cdg)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ApplyPackLoop, cdeg, DecodeMode::cdeg)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePass, cdg, DecodeMode::cdg)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePass, cdeg, DecodeMode::cdeg)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tilegrab

BENCHMARK_MAIN();
