// stage_threads.cpp - which threads run the ordered stages and how they wait, planned from the
// number of threads a run may use
#include "pipeline/stage_threads.hpp"

namespace tilegrab {
namespace {

// How much the workers yield the processor to the serial thread and the calling thread.
constexpr int kWorkerNiceness = 5;

// How long the serial thread and the calling thread poll before they sleep, once the serial
// stages have a thread of their own, in pause instructions: about a millisecond on Zen 5, a
// quarter of one on processors with a short pause. A producer that waits for a free slot waits
// about 400 us at a time in held frames, and the serial thread that woke it would pay a system
// call for every wake-up.
constexpr int kSerialThreadSpins = 32768;

}  // namespace

StageThreads plan_stage_threads(std::size_t threads, ThreadLauncher launch,
                                ProcessorLoadSampler sample_load) {
  StageThreads plan;
  plan.launch = launch;
  if (threads <= 1) {
    return plan;
  }
  plan.sample_load = sample_load;
  if (threads < kThreadsForASerialThread) {
    plan.workers = threads - 1;
    plan.serial_runner_helps = true;
    return plan;
  }
  plan.serial_thread = true;
  plan.workers = threads - 2;
  plan.worker_niceness = kWorkerNiceness;
  plan.serial_wait_spins = kSerialThreadSpins;
  return plan;
}

}  // namespace tilegrab
