// histogram.cpp - placeholder until the hold analysis lands
#include "holds/histogram.hpp"

namespace tilegrab {

std::string histogram_text(const Histogram&) { return "Histogram {\n}"; }

}  // namespace tilegrab
