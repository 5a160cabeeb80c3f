// processor_load.hpp - how busy the machine's processors are, and how many threads a run should
// use for it
//
// A run that has the machine to itself is fastest on all its threads, with the threads every
// token passes polling instead of sleeping. A run that shares the machine with other work, as
// a library of songs run side by side does, loses by both: its extra threads wait for processors
// that the others need, and polling takes the processor from the thread it waits for. Runs started
// together all find an idle machine at first, so the engine looks again while it runs.
#pragma once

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

// The share for a run that has `in_use` threads in use now, `awake` of them neither sleeping nor
// parked, and may use from `fewest` to `most`. The tasks runnable besides its own awake threads
// are the others' demand; the processors they leave idle are what the run may have. It takes
// them one thread more per call at most, so that runs that grow at once meet in the middle and
// do not overshoot together; it gives threads back at once. Its threads poll only where each has
// a processor no one else wants.
ThreadShare share_for_load(std::size_t in_use, std::size_t awake, std::size_t fewest,
                           std::size_t most, const ProcessorLoad& load);

}  // namespace tilegrab
