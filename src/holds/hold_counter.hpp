// hold_counter.hpp - counts holds by length without a map update per hold
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "holds/histogram.hpp"

namespace tilegrab {

// Most holds are short, and a song has tens of thousands of them: short lengths are counted in a
// flat table and only long ones go straight to the map. `histogram()` merges the two. The table
// lives on the heap (making a counter may throw std::bad_alloc).
class HoldCounter {
 public:
  void count(std::uint64_t hold_length) {
    if (hold_length < kTableLengths) {
      ++short_holds_[hold_length];
    } else {
      ++long_holds_.buckets[hold_length];
    }
  }

  Histogram histogram() const {
    Histogram merged = long_holds_;
    for (std::size_t length = 0; length < kTableLengths; ++length) {
      if (short_holds_[length] != 0) {
        merged.buckets.emplace(length, short_holds_[length]);
      }
    }
    return merged;
  }

 private:
  static constexpr std::size_t kTableLengths = 1024;

  std::vector<std::uint64_t> short_holds_ = std::vector<std::uint64_t>(kTableLengths);
  Histogram long_holds_;
};

}  // namespace tilegrab
