// made_up_load.cpp - machine loads that a test makes up, for the engine to follow instead of the
// machine's own
#include "support/made_up_load.hpp"

#include <atomic>
#include <cstddef>
#include <iterator>

namespace tilegrab::testing {
namespace {

constexpr std::size_t kProcessors = 4;
constexpr std::size_t kEveryProcessorTaken = 1000;

}  // namespace

std::optional<ProcessorLoad> idle_machine() {
  return ProcessorLoad{kProcessors, 0};
}

std::optional<ProcessorLoad> busy_machine() {
  return ProcessorLoad{kProcessors, kEveryProcessorTaken};
}

std::optional<ProcessorLoad> changing_machine() {
  constexpr std::size_t kRunnable[] = {0, kEveryProcessorTaken, 3, kEveryProcessorTaken, 1, 5, 0};
  static std::atomic<std::size_t> looks{0};
  return ProcessorLoad{kProcessors, kRunnable[(looks++ * 3) % std::size(kRunnable)]};
}

}  // namespace tilegrab::testing
