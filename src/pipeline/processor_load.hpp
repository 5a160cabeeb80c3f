// processor_load.hpp - how busy the machine's processors are, and how many threads a run should
// use for it
//
// A run that has the machine to itself is fastest on all its threads, with the threads every
// token passes polling instead of sleeping. A run that shares the machine with other work, as
// a library of songs run side by side does, loses by both: its extra threads wait for processors
// that the others need, and polling takes the processor from the thread it waits for. Runs started
// together all find an idle machine at first, so the engine looks again while it runs.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace tilegrab {

// The machine's processors, and the tasks that are running or waiting for one of them now.
struct ProcessorLoad {
  std::size_t processors = 0;
  std::size_t runnable = 0;
};

// The machine's processor load now; none where the system does not tell. Called every few
// milliseconds while a run goes on, so it must be cheap.
using ProcessorLoadSampler = std::optional<ProcessorLoad> (*)();

// The Linux figures: the online processors, and the runnable tasks of /proc/loadavg (its fourth
// field, before the slash), whose file stays open for the next call.
std::optional<ProcessorLoad> sample_processor_load();

// How many threads a run uses next, and whether its waiting threads poll.
struct ThreadShare {
  std::size_t threads = 1;
  bool polls = false;
};

// The tasks that want the machine's processors besides a run's own: at each look the runnable
// tasks less the run's threads that are awake, and of the last three looks the median, so that a
// burst seen at one look (a build starting its compilers, a writeback) moves no thread.
class OthersDemand {
 public:
  void add(const ProcessorLoad& load, std::size_t awake);
  // The median of the last three looks; with fewer, the last one.
  std::size_t tasks() const;

 private:
  static constexpr std::size_t kLooks = 3;
  std::array<std::size_t, kLooks> looks_{};
  std::size_t count_ = 0;
};

// The share for a run that has `in_use` threads in use now and may use from `fewest` to `most`,
// on a machine of `processors` where `others` tasks want one besides its own: the processors they
// leave idle. It takes them one thread more per look at most, so that runs that grow at once
// meet in the middle and do not overshoot together; it gives threads back at once. Its threads
// poll only where each has a processor no one else wants.
ThreadShare share_for_load(std::size_t in_use, std::size_t fewest, std::size_t most,
                           std::size_t processors, std::size_t others);

}  // namespace tilegrab
