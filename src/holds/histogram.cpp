// histogram.cpp - the text form of a histogram of hold lengths
#include "holds/histogram.hpp"

namespace tilegrab {

std::string histogram_text(const Histogram& histogram) {
  if (histogram.buckets.empty()) {
    return "Histogram {\n    buckets: {},\n}";
  }
  std::string text = "Histogram {\n    buckets: {\n";
  for (const auto& [length, count] : histogram.buckets) {
    text += "        ";
    text += std::to_string(length);
    text += ": ";
    text += std::to_string(count);
    text += ",\n";
  }
  text += "    },\n}";
  return text;
}

}  // namespace tilegrab
