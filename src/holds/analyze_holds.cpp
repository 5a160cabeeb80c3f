// analyze_holds.cpp - placeholder until the hold analysis lands
#include "holds/analyze_holds.hpp"

namespace tilegrab {

Histogram analyze_holds(const std::optional<HeldFrameOutput>&, std::span<const std::uint8_t>,
                        DecodeMode) {
  return Histogram{};
}

}  // namespace tilegrab
