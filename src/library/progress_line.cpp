// progress_line.cpp - how far a long song has come, on one line of a terminal
#include "library/progress_line.hpp"

#include <string>

#include "decoder/pack.hpp"
#include "library/program_name.hpp"

namespace tilegrab {
namespace {

constexpr std::uint64_t kPercent = 100;

}  // namespace

ProgressLine::ProgressLine(std::uint64_t total_packs)
    : line_(OnSignal::stop), total_packs_(total_packs) {}

Status ProgressLine::update(std::uint64_t pack) {
  if (total_packs_ == 0 || !line_.due()) {
    return {};
  }
  return line_.draw(std::string(kVideoLinePrefix) + minutes_and_seconds(pack / kPacksPerSecond) +
                    " of " + minutes_and_seconds(total_packs_ / kPacksPerSecond) + " (" +
                    std::to_string(pack * kPercent / total_packs_) + "%)");
}

}  // namespace tilegrab
