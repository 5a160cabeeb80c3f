// processor_load.cpp - how busy the machine's processors are, and how many threads a run should
// use for it
#include "pipeline/processor_load.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace tilegrab {
namespace {

// Turns the kernel's load line into a thread count for a run. The ProcessorLoad that
// sample_processor_load returns is what OthersDemand::add takes, and tasks() gives the `others`
// figure that share_for_load sets against the processors. Only the sampling touches the system;
// the rest is arithmetic.
constexpr const char* kLoadAverages = "/proc/loadavg";

// "0.52 0.58 0.59 3/812 26457": three load averages, then the runnable tasks and all tasks.
constexpr std::size_t kFieldsBeforeRunnable = 3;
constexpr std::size_t kLoadAveragesBytes = 128;

// Cuts the text after each of three spaces, then reads digits up to the slash, 3 in the example
// above. A number that ends the text without a slash is refused, since it may be cut short.
std::optional<std::size_t> runnable_in(std::string_view text) {
  for (std::size_t field = 0; field < kFieldsBeforeRunnable; ++field) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) {
      return std::nullopt;
    }
    text.remove_prefix(space + 1);
  }
  std::size_t runnable = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), runnable);
  if (error != std::errc() || end == text.data() + text.size() || *end != '/') {
    return std::nullopt;
  }
  return runnable;
}

}  // namespace

std::optional<ProcessorLoad> sample_processor_load() {
  // Opened once for the process: reading it again from the start gives the figures of that moment.
  static const int load_averages = ::open(kLoadAverages, O_RDONLY | O_CLOEXEC);
  static const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (load_averages < 0 || processors <= 0) {
    return std::nullopt;
  }
  std::array<char, kLoadAveragesBytes> text;
  // Reading at offset 0 leaves the shared descriptor's position alone, so no seek is needed
  // between calls.
  const ssize_t length = ::pread(load_averages, text.data(), text.size(), 0);
  if (length <= 0) {
    return std::nullopt;
  }
  const std::optional<std::size_t> runnable =
      runnable_in(std::string_view(text.data(), static_cast<std::size_t>(length)));
  if (!runnable) {
    return std::nullopt;
  }
  return ProcessorLoad{static_cast<std::size_t>(processors), *runnable};
}

void OthersDemand::add(const ProcessorLoad& load, std::size_t awake) {
  // Unsigned subtraction would wrap when more threads are awake than the sample counted: 3
  // runnable with 5 awake gives 0.
  looks_[count_ % kLooks] = load.runnable > awake ? load.runnable - awake : 0;
  ++count_;
}

std::size_t OthersDemand::tasks() const {
  if (count_ < kLooks) {
    return count_ == 0 ? 0 : looks_[(count_ - 1) % kLooks];
  }
  // Sorts a copy, because add() relies on the ring order of looks_. Looks of 0, 9 and 1 give 1.
  std::array<std::size_t, kLooks> sorted = looks_;
  std::sort(sorted.begin(), sorted.end());
  return sorted[kLooks / 2];
}

ThreadShare share_for_load(std::size_t in_use, std::size_t fewest, std::size_t most,
                           std::size_t processors, std::size_t others) {
  const std::size_t idle = processors > others ? processors - others : 0;
  // With 8 processors and 3 others, 5 are idle: a run on 2 threads goes to 3, one on 8 drops to 5.
  // `fewest` wins over an idle count of 0, and then polling is off. `fewest` must not exceed
  // `most`.
  const std::size_t threads = std::clamp(std::min(idle, in_use + 1), fewest, most);
  return ThreadShare{threads, idle >= threads};
}

}  // namespace tilegrab
