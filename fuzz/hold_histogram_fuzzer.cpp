// hold_histogram_fuzzer.cpp - the hold analysis without output over arbitrary packs
//
// The changes are counted independently by running the packs through a separate display state;
// the histogram must then hold one hold more than there are changes, and its lengths must cover
// every other pack exactly once. Both decode modes run on every input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "decoder/apply_pack.hpp"
#include "decoder/display_state.hpp"
#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "holds/analyze_holds.hpp"

namespace tilegrab::fuzzing {
namespace {

// The holds of `packs`, counted from the changed results alone.
Histogram holds_by_changes(std::span<const std::uint8_t> packs, DecodeMode mode,
                           std::uint64_t& changes) {
  const auto state = std::make_unique<DisplayState>();
  Histogram expected;
  std::uint64_t hold_length = 0;
  changes = 0;
  const std::size_t count = pack_count(packs);
  for (std::size_t index = 0; index < count; ++index) {
    if (apply_pack(*state, pack_at(packs, index), mode)) {
      ++expected.buckets[hold_length];
      hold_length = 0;
      ++changes;
    } else {
      ++hold_length;
    }
  }
  ++expected.buckets[hold_length];
  return expected;
}

void check_holds(std::span<const std::uint8_t> packs, DecodeMode mode) {
  std::uint64_t changes = 0;
  const Histogram expected = holds_by_changes(packs, mode, changes);
  const Result<Histogram> counted = analyze_holds(std::nullopt, packs, mode);
  FUZZ_CHECK(counted.has_value(), "counting holds never fails");
  const Histogram& histogram = *counted;

  std::uint64_t holds = 0;
  std::uint64_t held_packs = 0;
  for (const auto& [length, count] : histogram.buckets) {
    FUZZ_CHECK(count > 0, "no bucket has a count of 0");
    holds += count;
    held_packs += length * count;
  }
  FUZZ_CHECK(!histogram.buckets.empty(), "the histogram is never empty");
  FUZZ_CHECK(holds == changes + 1, "the counts add up to changes + 1");
  FUZZ_CHECK(held_packs == pack_count(packs) - changes,
             "lengths x counts add up to packs - changes");
  FUZZ_CHECK(histogram == expected, "the histogram matches the holds between changes");
}

}  // namespace
}  // namespace tilegrab::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilegrab::fuzzing;
  const PackInput input = split_pack_input(data, size);
  check_holds(input.packs, tilegrab::DecodeMode::cdg);
  check_holds(input.packs, tilegrab::DecodeMode::cdeg);
  return 0;
}
