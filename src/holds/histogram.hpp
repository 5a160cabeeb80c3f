// histogram.hpp - how many holds there are of each length, and its text form
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tilegrab {

struct Histogram {
  // Hold length -> number of holds of that length, ascending by length.
  std::map<std::uint64_t, std::uint64_t> buckets;

  bool operator==(const Histogram&) const = default;
};

// The multi-line text block that --hold-histogram prints; ends with the closing brace, without a
// line feed.
std::string histogram_text(const Histogram& histogram);

}  // namespace tilegrab
