// stage_threads.hpp - which threads run the ordered stages and how they wait, planned from the
// number of threads a run may use
#pragma once

#include <cstddef>

#include "pipeline/processor_load.hpp"
#include "pipeline/thread_launcher.hpp"
#include "pipeline/wake_signal.hpp"

namespace tilegrab {

// From this many threads on, the serial stages have a thread of their own.
inline constexpr std::size_t kThreadsForASerialThread = 4;

// The threads of one run of the ordered stages, besides the calling thread, and how they behave.
struct StageThreads {
  std::size_t workers = 0;     // threads for the parallel stages
  bool serial_thread = false;  // a thread of its own for the serial stages
  // Added to the workers' nice value, so that the serial thread and the calling thread, which
  // every token passes through one at a time, get a processor first.
  int worker_niceness = 0;
  // Whether the thread that runs the serial stages takes the parallel stages of tokens no worker
  // has taken, while it waits.
  bool serial_runner_helps = false;
  // How long the thread that runs the serial stages, and the calling thread, poll before they
  // sleep when they wait (see WakeSignal), while the machine has processors to spare. Where each
  // has a processor of its own, a long poll spares the one that wakes them a system call and
  // themselves the wake-up, on the path every token takes.
  int serial_wait_spins = WakeSignal::kSpinsBeforeSleep;
  ThreadLauncher launch = launch_system_thread;
  // Where given, the calling thread samples the machine's load every few milliseconds while the
  // run goes on, and parks workers and stops polling while other work needs the processors (see
  // processor_load.hpp); the run starts on all its threads. Without it every thread is used.
  ProcessorLoadSampler sample_load = nullptr;
};

// The plan for a run on `threads` threads in all, the calling one included (0 counts as 1),
// started by `launch`:
//   - one: the calling thread runs every stage itself;
//   - a few: the calling thread produces, runs the serial stages and helps the workers with the
//     parallel stages while it waits, so that no processor idles while there is work;
//   - more: the serial stages get a thread of their own, which every token passes one at a time,
//     so that it never waits for the producer; the workers yield the processor to both, and
//     both poll long before they sleep while processors are idle.
// With more than one, the threads in use follow the machine's load as `sample_load` tells it.
StageThreads plan_stage_threads(std::size_t threads, ThreadLauncher launch = launch_system_thread,
                                ProcessorLoadSampler sample_load = sample_processor_load);

}  // namespace tilegrab
