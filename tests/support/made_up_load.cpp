// made_up_load.cpp - machine loads that a test makes up, for the engine to follow instead of the
// machine's own
#include "support/made_up_load.hpp"

#include <atomic>
#include <cstddef>

namespace tilegrab::testing {
namespace {

constexpr std::size_t kProcessors = 4;
constexpr std::size_t kEveryProcessorTaken = 1000;
// The changing machine is larger, so that a run of 8 threads can grow to them all, and loses
// half its processors to others at the last look of its cycle.
constexpr std::size_t kMachineProcessors = 8;
constexpr std::size_t kSomeTaken = 12;

// A cycle, each load for two looks at least, since the run follows what lasts: every processor
// taken, which leaves the calling thread alone; then idle, look after look, so that the run grows
// a thread at a time past the serial thread's share; then more tasks runnable than processors,
// which takes threads away.
constexpr std::size_t kTakenLooks = 2;
constexpr std::size_t kIdleLooks = 8;
constexpr std::size_t kCycle = kTakenLooks + kIdleLooks + 2;
std::atomic<std::size_t> changing_looks{0};

}  // namespace

std::optional<ProcessorLoad> idle_machine() {
  return ProcessorLoad{kProcessors, 0};
}

std::optional<ProcessorLoad> busy_machine() {
  return ProcessorLoad{kProcessors, kEveryProcessorTaken};
}

std::optional<ProcessorLoad> changing_machine() {
  const std::size_t look = changing_looks++ % kCycle;
  const std::size_t runnable = look < kTakenLooks                ? kEveryProcessorTaken
                               : look < kTakenLooks + kIdleLooks ? 0
                                                                 : kSomeTaken;
  return ProcessorLoad{kMachineProcessors, runnable};
}

std::size_t changing_machine_cycle() {
  return kCycle;
}

std::size_t changing_machine_looks() {
  return changing_looks.load();
}

}  // namespace tilegrab::testing
