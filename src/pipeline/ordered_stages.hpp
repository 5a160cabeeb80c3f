// ordered_stages.hpp - tokens through stages that run in parallel or one token after another
//
// An engine in the manner of oneTBB's parallel_pipeline, written here because oneTBB ends the
// process when a thread cannot be made. The calling thread produces tokens 0, 1, 2, ...: for each
// it takes a slot (acquire), fills it, and hands it on (submit). Every token then passes the
// stages in their order. The parallel stages come first: a worker takes a submitted token and
// runs them all; tokens run side by side on different workers. The serial stages follow and run
// one token after another, in token order. Who runs a stage is one rule:
//   - a serial stage runs on the serial thread; without one, on the calling thread, while it
//     submits, waits for a slot and finishes;
//   - a parallel stage runs on a worker; without workers, on the thread that runs the serial
//     stages, just before them. That thread also runs the token it needs itself when no worker
//     has taken it yet; where the plan says so (serial_runner_helps), or while workers are
//     parked (below), it takes any token no worker has taken instead of waiting.
// Which threads there are is the plan (StageThreads, made by plan_stage_threads from a thread
// count); a thread the system refuses leaves its work to the others. Where the plan gives a load
// sampler, the calling thread looks at the machine's load every few milliseconds and parks the
// workers that the processors left idle by other work cannot run, and stops all polling while no
// processor is free for it (the threads that remain in use then take the parked workers' tokens);
// it unparks them one at a time as processors free up.
// A stage may read what a stage before it made for the token before (`reads_previous`); it then
// runs only once that one has, and the token before keeps its slot until this token is through.
// A stage may also read what the producer filled in the slot of the token before
// (`reads_previous_input`): that is there before this token is submitted, so the stage never
// waits for it, and the token before keeps its slot as above.
//
// Slots are a ring of a fixed size: never more tokens are alive than slots, so memory is bounded
// by the ring and not by the number of tokens. The engine owns no token data: the caller keeps
// its own per-slot data, indexed by slot_of(token), and per-runner data, indexed by the runner
// number each body is given.
//
// The checked builds (common/checked_assert.hpp) assert, where each must hold, what this design
// relies on: a token is taken only once it is published, and once; a slot carries its token until
// that token is through, and the token before while a stage reads it; the serial stages run on
// the one thread whose turn it is, in token order and after the parallel ones; a slot is filled
// again only once it is free; a run that does not fail takes every submitted token through. One
// that breaks ends the process at once with its report, before a token is lost or its slot's data
// passed on as another's.
//
// The rules, which make() checks before anything runs: at least one stage; the parallel stages
// first, then at least one serial stage; a stage reads only a stage before it; a body for every
// stage; 2 slots or more; a launcher wherever the plan asks for threads. A plan that breaks one is
// refused as a failure that names the rule, and no thread is started for it.
//
// Failures: every stage body runs inside one wrapper, whichever thread runs it. A failure as a
// value and any exception thrown out of a body become that token's outcome. The serial stages
// stop at the first token, in token order, whose outcome is a failure: no serial stage runs for a
// later token, and every earlier token passes all its stages. run() then returns that failure on
// the calling thread, or rethrows that exception there, as if the calling thread had run every
// stage itself. What an exception means is the caller's: the engine catches every kind and
// reports none of them itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "pipeline/stage_threads.hpp"
#include "pipeline/wake_signal.hpp"

namespace tilegrab {

enum class StageOrder { parallel, serial_in_order };

// A stage's work on one token. `runner` tells which thread runs it (OrderedStages::kCallingRunner,
// kSerialRunner, or kFirstWorker and up), so that each thread can keep buffers of its own.
using StageBody = std::function<Status(std::uint64_t token, std::size_t runner)>;

struct Stage {
  StageOrder order = StageOrder::parallel;
  StageBody body;
  // An earlier stage whose result for the token before this stage reads.
  std::optional<std::size_t> reads_previous;
  // Whether this stage reads what the producer filled in the slot of the token before.
  bool reads_previous_input = false;
};

inline Stage parallel_stage(StageBody body,
                            std::optional<std::size_t> reads_previous = std::nullopt) {
  return Stage{StageOrder::parallel, std::move(body), reads_previous};
}

inline Stage parallel_stage_reading_previous_input(StageBody body) {
  return Stage{StageOrder::parallel, std::move(body), std::nullopt, true};
}

inline Stage serial_stage(StageBody body) {
  return Stage{StageOrder::serial_in_order, std::move(body), std::nullopt};
}

// A stage outcome: success, a failure as a value, or an exception caught in the stage.
struct StageOutcome {
  Status status;
  std::exception_ptr exception;

  bool ok() const { return status && !exception; }
};

class OrderedStages {
 public:
  static constexpr std::size_t kCallingRunner = 0;
  static constexpr std::size_t kSerialRunner = 1;
  static constexpr std::size_t kFirstWorker = 2;

  // The engine for `stages` on a ring of `slots` slots, with the threads of `threads`, or the
  // failure that names the first rule the plan breaks (see above). Allocates (and may throw
  // std::bad_alloc); starts no thread yet.
  static Result<std::unique_ptr<OrderedStages>> make(std::vector<Stage> stages, std::size_t slots,
                                                     const StageThreads& threads);
  // Stops and joins the threads; tokens not through by then are dropped.
  ~OrderedStages();

  OrderedStages(const OrderedStages&) = delete;
  OrderedStages& operator=(const OrderedStages&) = delete;

  std::size_t slot_count() const { return slots_; }
  std::size_t slot_of(std::uint64_t token) const { return token % slots_; }
  // Runner numbers go from 0 to runner_count() - 1.
  std::size_t runner_count() const { return kFirstWorker + threads_.workers; }

  // Starts the threads, runs `producer` (a callable returning Status) on the calling thread, and
  // waits until every submitted token is through. The producer calls acquire(), fills the slot
  // of token `submitted()` and calls submit(), token after token; when either returns a failure
  // it returns that failure. The outcome is the failure of the first token that failed, else the
  // producer's own failure, which only comes after every token it submitted is through (so a
  // failure while producing token n leaves the same side effects as on one thread). A failure
  // that was an exception, in a stage or in the producer, is rethrown here instead.
  template <typename Producer>
  Status run(Producer&& producer) {
    start_threads();
    StageOutcome produced = guarded([&] { return std::forward<Producer>(producer)(); });
    return conclude(std::move(produced));
  }

  // Waits until the slot of token submitted() is free, running serial stages meanwhile when no
  // thread runs them. A failure means that the run has stopped.
  Status acquire();
  // Token submitted() is filled: it goes through the stages.
  Status submit();
  // The next token to be submitted; known to the calling thread.
  std::uint64_t submitted() const { return submitted_; }

 private:
  template <typename Body>
  static StageOutcome guarded(Body&& body) {
    StageOutcome outcome;
    try {
      outcome.status = std::forward<Body>(body)();
    } catch (...) {
      outcome.exception = std::current_exception();
    }
    return outcome;
  }

  OrderedStages(std::vector<Stage> stages, std::size_t slots, const StageThreads& threads);

  WakeSignal& submitted_signal(std::uint64_t token) const;
  WakeSignal& done_signal(std::uint64_t token, std::size_t stage) const;
  // The signal a token's serial stages wait on: its last parallel stage, or its submission.
  WakeSignal& ready_signal(std::uint64_t token) const;
  StageOutcome& outcome_of(std::uint64_t token) const;

  void start_threads();
  void run_worker(std::size_t runner);
  void run_serial_thread();
  // Takes the next submitted token that nobody has taken yet, if there is one.
  std::optional<std::uint64_t> try_take();
  // Takes `token` if it is submitted and nobody has taken it yet.
  bool try_take_this(std::uint64_t token);
  // Whether `runner`, running the serial stages, takes any token nobody has taken while it
  // waits, and not only the one it waits for.
  bool takes_any_token(std::size_t runner) const;
  // How long the thread that runs the serial stages and the calling thread poll, and the workers.
  int serial_wait_spins() const;
  int worker_wait_spins() const;
  // The calling thread, the workers and the serial thread, as started.
  std::size_t most_threads() const;
  // On the calling thread: the threads in use and polling for the machine's load now, once the
  // last look is old enough.
  void share_threads_for_load();
  // On the calling thread: `threads` in use from now on, it included.
  void use_threads(std::size_t threads);
  // On the calling thread: the serial stages go to the serial thread, or the calling thread asks
  // for them; and whether it runs them now, its ask answered.
  void give_serial_turn();
  void ask_serial_turn();
  bool caller_runs_serial_stages();
  // Runs token's parallel stages on `runner`; false when the run stopped first.
  bool run_parallel(std::uint64_t token, std::size_t runner);
  // Waits until the parallel stages of `token` have run, running them itself without workers.
  bool wait_ready(std::uint64_t token, std::size_t runner);
  // Runs the serial stages of the next token to complete; false when the run stops at it.
  bool run_serial(std::uint64_t token, std::size_t runner);
  // What the checked builds assert (common/checked_assert.hpp): that `runner` holds the turn to
  // run the serial stages; that the slot of `token`, which is in flight, has not been given to a
  // later token; and that the slot of `token` may be filled: the token it held, and the token
  // after that one where a stage reads the token before, are through.
  bool holds_serial_turn(std::size_t runner) const;
  bool slot_carries(std::uint64_t token) const;
  bool slot_is_free(std::uint64_t token) const;
  // On the calling thread without a serial thread: completes tokens until `count` are through.
  bool complete_on_caller(std::uint64_t count);
  // Waits until `count` tokens are through; false when the run stopped.
  bool wait_completed(std::uint64_t count, std::uint64_t wake_at);
  // What acquire() and submit() return once the run has stopped, and otherwise success.
  static Status stopped();
  Status unless_stopped() const;
  void stop_all(StageOutcome failure);
  void stop_signals();
  void stop_threads();
  Status conclude(StageOutcome produced);

  std::vector<Stage> stages_;
  std::size_t first_serial_ = 0;  // stages before it are parallel
  bool reads_previous_ = false;   // whether any stage reads the token before, or its input
  std::size_t slots_;
  StageThreads threads_;
  std::size_t signals_per_slot_;
  std::unique_ptr<WakeSignal[]> signals_;
  struct alignas(kCacheLineBytes) PaddedOutcome {
    StageOutcome value;
  };
  std::unique_ptr<PaddedOutcome[]> outcomes_;

  std::vector<std::thread> workers_;
  std::thread serial_thread_;
  // Set before the serial thread starts and constant while it runs.
  bool has_workers_ = false;
  bool has_serial_thread_ = false;
  std::size_t started_workers_ = 0;

  // Tokens taken for their parallel stages, and tokens submitted (which the calling thread
  // stores); the workers sleep on `work_`, which counts the submissions.
  alignas(kCacheLineBytes) std::atomic<std::uint64_t> taken_{0};
  alignas(kCacheLineBytes) std::atomic<std::uint64_t> published_{0};
  WakeSignal work_;
  // The workers in use: those numbered below it take tokens, the others are parked on it. Set by
  // the calling thread, like whether the waiting threads poll.
  WakeSignal workers_in_use_;
  alignas(kCacheLineBytes) std::atomic<bool> polls_{true};
  // The threads asleep on any signal of this engine, parked ones included.
  alignas(kCacheLineBytes) std::atomic<std::size_t> asleep_{0};
  // Who runs the serial stages: the serial thread, or the calling thread, which asks the serial
  // thread for them; it answers between two tokens. Until the first look at the load, the calling
  // thread.
  static constexpr std::uint32_t kCallerTurn = 0;
  static constexpr std::uint32_t kSerialThreadTurn = 1;
  static constexpr std::uint32_t kAskedTurn = 2;
  WakeSignal turn_;
  enum class SerialTurn { caller, serial_thread, asked };
  // Known to the calling thread alone: the threads in use, whose turn it is as far as it knows,
  // what other tasks want, and when to look at the load again.
  std::size_t threads_in_use_ = 1;
  SerialTurn serial_turn_ = SerialTurn::caller;
  OthersDemand others_;
  std::chrono::steady_clock::time_point next_load_sample_{};
  // Tokens through all stages; kept by whichever thread runs the serial stages.
  alignas(kCacheLineBytes) std::uint64_t completed_ = 0;
  // Set by that thread before it stops the signals; read by others once they see the stop.
  StageOutcome failure_;
  std::atomic<bool> failed_{false};
  alignas(kCacheLineBytes) std::uint64_t submitted_ = 0;  // known to the calling thread alone
};

}  // namespace tilegrab
