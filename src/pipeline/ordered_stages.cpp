// ordered_stages.cpp - tokens through stages that run in parallel or one token after another
#include "pipeline/ordered_stages.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

#include "common/checked_assert.hpp"

namespace tilegrab {
namespace {

// What acquire() and submit() hand the producer once the run has stopped. run() replaces it with
// the failure that stopped the run, so no report ever shows it.
constexpr StepName kStoppedStep = "ordered stages stopped";

// What a refused plan's failure names, followed by the rule it breaks.
constexpr StepName kPlanStep = "plan ordered stages";

// The ring holds at least the token being filled and the one before it, which a stage may read.
constexpr std::size_t kFewestSlots = 2;

// The first signal of a slot is its submission, then one per stage: the token whose number plus
// one (modulo 2^31) it holds has passed that stage. Only equality is ever tested, between tokens
// a ring apart at most.
constexpr std::size_t kSubmittedSignal = 0;

std::uint32_t tag_of(std::uint64_t token) {
  return static_cast<std::uint32_t>(token + 1) & WakeSignal::kValueBits;
}

// Whether `signal` holds the tag of `token`, stopped or not: the checked builds' evidence of where
// a token is, taken from the signals and not from the counters that the checks are about.
[[maybe_unused]] bool holds_tag(const WakeSignal& signal, std::uint64_t token) {
  return (signal.load() & WakeSignal::kValueBits) == tag_of(token);
}

// A calling thread that waits for a slot is woken when a quarter of the ring is free again, not
// at every token: one wake-up then serves several submissions.
constexpr std::size_t kWakesPerRing = 4;

// How often the calling thread looks at the machine's load: reading it costs about a
// microsecond, and a thread given back or taken costs little more than that, so a run follows the
// load within a few milliseconds. A held frame takes about 50 us on one thread.
constexpr std::chrono::milliseconds kLoadSampleInterval{2};

void lower_priority_of_this_thread(int niceness) {
  if (niceness == 0) {
    return;
  }
  // On Linux each thread has a nice value of its own, named by its thread id.
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0) {
    (void)::setpriority(PRIO_PROCESS, thread, current + niceness);
  }
}

// The signals of a ring: a request too large to count is one that memory cannot hold.
std::size_t signal_count(std::size_t slots, std::size_t per_slot) {
  if (slots > std::numeric_limits<std::size_t>::max() / per_slot) {
    throw std::bad_array_new_length();
  }
  return slots * per_slot;
}

// The first rule `stages`, `slots` and `threads` break, in the order of the header's list.
Status check_plan(const std::vector<Stage>& stages, std::size_t slots,
                  const StageThreads& threads) {
  if (stages.empty()) {
    return failed(Failure(kPlanStep, "no stages"));
  }
  for (std::size_t stage = 1; stage < stages.size(); ++stage) {
    if (stages[stage - 1].order == StageOrder::serial_in_order &&
        stages[stage].order == StageOrder::parallel) {
      return failed(Failure(kPlanStep, "a parallel stage after a serial one"));
    }
  }
  if (stages.back().order != StageOrder::serial_in_order) {
    return failed(Failure(kPlanStep, "no serial stage"));
  }
  for (std::size_t stage = 0; stage < stages.size(); ++stage) {
    if (const std::optional<std::size_t> read = stages[stage].reads_previous;
        read && *read >= stage) {
      return failed(Failure(kPlanStep, "a stage that reads itself or a later stage"));
    }
    if (!stages[stage].body) {
      return failed(Failure(kPlanStep, "a stage without a body"));
    }
  }
  if (slots < kFewestSlots) {
    return failed(Failure(kPlanStep, "fewer than 2 slots"));
  }
  if ((threads.workers > 0 || threads.serial_thread) && threads.launch == nullptr) {
    return failed(Failure(kPlanStep, "threads without a launcher"));
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<OrderedStages>> OrderedStages::make(std::vector<Stage> stages,
                                                           std::size_t slots,
                                                           const StageThreads& threads) {
  TRY(check_plan(stages, slots, threads));
  return std::unique_ptr<OrderedStages>(new OrderedStages(std::move(stages), slots, threads));
}

OrderedStages::OrderedStages(std::vector<Stage> stages, std::size_t slots,
                             const StageThreads& threads)
    : stages_(std::move(stages)),
      slots_(slots),
      threads_(threads),
      signals_per_slot_(1 + stages_.size()),
      signals_(std::make_unique<WakeSignal[]>(signal_count(slots_, signals_per_slot_))),
      outcomes_(std::make_unique<PaddedOutcome[]>(slots_)) {
  CHECKED_ASSERT(slots_ <= WakeSignal::kValueBits,
                 "a token's tag differs from the tag of the token a ring before it");
  while (stages_[first_serial_].order == StageOrder::parallel) {
    ++first_serial_;
  }
  for (const Stage& stage : stages_) {
    reads_previous_ =
        reads_previous_ || stage.reads_previous.has_value() || stage.reads_previous_input;
  }
  workers_.reserve(threads_.workers);
  for (std::size_t signal = 0; signal < slots_ * signals_per_slot_; ++signal) {
    signals_[signal].count_sleepers_in(asleep_);
  }
  work_.count_sleepers_in(asleep_);
  workers_in_use_.count_sleepers_in(asleep_);
  turn_.count_sleepers_in(asleep_);
}

OrderedStages::~OrderedStages() {
  stop_threads();
}

WakeSignal& OrderedStages::submitted_signal(std::uint64_t token) const {
  return signals_[slot_of(token) * signals_per_slot_ + kSubmittedSignal];
}

WakeSignal& OrderedStages::done_signal(std::uint64_t token, std::size_t stage) const {
  return signals_[slot_of(token) * signals_per_slot_ + 1 + stage];
}

WakeSignal& OrderedStages::ready_signal(std::uint64_t token) const {
  return first_serial_ == 0 ? submitted_signal(token) : done_signal(token, first_serial_ - 1);
}

StageOutcome& OrderedStages::outcome_of(std::uint64_t token) const {
  return outcomes_[slot_of(token)].value;
}

void OrderedStages::start_threads() {
  // A thread that cannot be started, for any reason, leaves its work to the others. The workers
  // start parked, and take tokens only once the first look at the load, below, unparks them.
  for (std::size_t worker = 0; worker < threads_.workers; ++worker) {
    try {
      const std::size_t runner = kFirstWorker + workers_.size();
      workers_.push_back(threads_.launch([this, runner] { run_worker(runner); }));
    } catch (...) {
    }
  }
  // These are set before the serial thread starts, which reads them.
  has_workers_ = !workers_.empty();
  started_workers_ = workers_.size();
  if (threads_.serial_thread) {
    has_serial_thread_ = true;
    try {
      serial_thread_ = threads_.launch([this] { run_serial_thread(); });
    } catch (...) {
      has_serial_thread_ = false;
    }
  }
  // A run starts on all its threads, unless the machine is busy already.
  threads_in_use_ = most_threads();
  share_threads_for_load();
  use_threads(threads_in_use_);
}

std::size_t OrderedStages::most_threads() const {
  return 1 + started_workers_ + (has_serial_thread_ ? 1 : 0);
}

void OrderedStages::share_threads_for_load() {
  if (threads_.sample_load == nullptr || most_threads() == 1) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < next_load_sample_) {
    return;
  }
  next_load_sample_ = now + kLoadSampleInterval;
  const std::optional<ProcessorLoad> load = threads_.sample_load();
  if (!load) {
    return;
  }
  // Parked threads count as asleep; this one is awake.
  const std::size_t most = most_threads();
  const std::size_t asleep = std::min(asleep_.load(std::memory_order_relaxed), most - 1);
  others_.add(*load, most - asleep);
  const ThreadShare share =
      share_for_load(threads_in_use_, 1, most, load->processors, others_.tasks());
  polls_.store(share.polls, std::memory_order_relaxed);
  if (share.threads != threads_in_use_) {
    use_threads(share.threads);
  }
}

void OrderedStages::use_threads(std::size_t threads) {
  CHECKED_ASSERT(threads >= 1 && threads <= most_threads(),
                 "the threads in use are the calling thread and some of the threads started");
  threads_in_use_ = threads;
  // As the plan for that many threads would have it: the serial stages on a thread of their own
  // from kThreadsForASerialThread threads on (or all the plan has, when that is fewer), and on
  // this thread below.
  const bool on_serial_thread =
      has_serial_thread_ && threads >= std::min(kThreadsForASerialThread, most_threads());
  workers_in_use_.publish(static_cast<std::uint32_t>(threads - 1 - (on_serial_thread ? 1 : 0)));
  if (on_serial_thread) {
    give_serial_turn();
  } else {
    ask_serial_turn();
  }
}

void OrderedStages::give_serial_turn() {
  if (serial_turn_ == SerialTurn::serial_thread) {
    return;
  }
  // An ask not yet answered is taken back; an answered one, or the turn this thread holds, is
  // handed on from the next token this thread has not completed.
  if (serial_turn_ == SerialTurn::caller ||
      !turn_.compare_and_publish(kAskedTurn, kSerialThreadTurn)) {
    turn_.publish(kSerialThreadTurn);
  }
  serial_turn_ = SerialTurn::serial_thread;
}

void OrderedStages::ask_serial_turn() {
  if (serial_turn_ == SerialTurn::serial_thread) {
    turn_.publish(kAskedTurn);
    serial_turn_ = SerialTurn::asked;
  }
}

bool OrderedStages::caller_runs_serial_stages() {
  if (serial_turn_ == SerialTurn::asked && turn_.load() == kCallerTurn) {
    serial_turn_ = SerialTurn::caller;
  }
  return serial_turn_ == SerialTurn::caller;
}

bool OrderedStages::takes_any_token(std::size_t runner) const {
  // Without workers in use every token is the runner's to take. The calling thread, standing in
  // for the serial thread on a share too small for it, helps as on a plan of that many threads.
  return !has_workers_ || workers_in_use_.load() == 0 || threads_.serial_runner_helps ||
         (runner == kCallingRunner && has_serial_thread_);
}

int OrderedStages::serial_wait_spins() const {
  return polls_.load(std::memory_order_relaxed) ? threads_.serial_wait_spins : 0;
}

int OrderedStages::worker_wait_spins() const {
  return polls_.load(std::memory_order_relaxed) ? WakeSignal::kSpinsBeforeSleep : 0;
}

void OrderedStages::run_worker(std::size_t runner) {
  lower_priority_of_this_thread(threads_.worker_niceness);
  const std::size_t worker = runner - kFirstWorker;
  while (true) {
    // A submission after this look changes `work_`, so the wait below returns at once.
    const std::uint32_t seen = work_.load();
    const std::uint32_t in_use = workers_in_use_.load();
    if (((seen | in_use) & WakeSignal::kStopBit) != 0) {
      return;
    }
    if (worker >= in_use) {
      // Parked: the threads in use take the tokens until the calling thread unparks it.
      if (!workers_in_use_.wait_while(in_use, 0)) {
        return;
      }
    } else if (const std::optional<std::uint64_t> token = try_take()) {
      if (!run_parallel(*token, runner)) {
        return;
      }
    } else if (!work_.wait_while(seen, worker_wait_spins())) {
      return;
    }
  }
}

std::optional<std::uint64_t> OrderedStages::try_take() {
  std::uint64_t token = taken_.load(std::memory_order_relaxed);
  while (token < published_.load(std::memory_order_acquire)) {
    if (taken_.compare_exchange_weak(token, token + 1, std::memory_order_acq_rel,
                                     std::memory_order_relaxed)) {
      return token;
    }
  }
  return std::nullopt;
}

bool OrderedStages::try_take_this(std::uint64_t token) {
  std::uint64_t untaken = token;
  return token < published_.load(std::memory_order_acquire) &&
         taken_.compare_exchange_strong(untaken, token + 1, std::memory_order_acq_rel,
                                        std::memory_order_relaxed);
}

bool OrderedStages::run_parallel(std::uint64_t token, std::size_t runner) {
  CHECKED_ASSERT(token < published_.load(std::memory_order_acquire),
                 "a token is taken only once it is published");
  CHECKED_ASSERT(first_serial_ == 0 || !holds_tag(done_signal(token, 0), token),
                 "a token is taken once");
  StageOutcome& outcome = outcome_of(token);
  for (std::size_t stage = 0; stage < first_serial_; ++stage) {
    const std::optional<std::size_t> read = stages_[stage].reads_previous;
    if (read && token > 0 && !done_signal(token - 1, *read).wait_for(tag_of(token - 1))) {
      return false;
    }
    // After a failure the token's later stages are passed over; the serial stages stop at it.
    if (outcome.ok()) {
      outcome = guarded([&] { return stages_[stage].body(token, runner); });
    }
    CHECKED_ASSERT(slot_carries(token),
                   "a slot carries the token it was given until that token is through");
    CHECKED_ASSERT(token == 0 || !(read || stages_[stage].reads_previous_input) ||
                       holds_tag(submitted_signal(token - 1), token - 1),
                   "the token before keeps its slot while a stage of this token reads it");
    done_signal(token, stage).publish(tag_of(token));
  }
  return true;
}

bool OrderedStages::wait_ready(std::uint64_t token, std::size_t runner) {
  const WakeSignal& ready = ready_signal(token);
  while (ready.load() != tag_of(token)) {
    // Submitted before this thread fails to take it, it is another's, who makes it ready.
    const bool submitted = token < published_.load(std::memory_order_acquire);
    // Where it helps, or without workers in use, this thread takes any token nobody has taken;
    // otherwise only the one it waits for, should no worker have taken it yet.
    if (takes_any_token(runner)) {
      if (const std::optional<std::uint64_t> taken = try_take()) {
        if (!run_parallel(*taken, runner)) {
          return false;
        }
        continue;
      }
    } else if (try_take_this(token)) {
      if (!run_parallel(token, runner)) {
        return false;
      }
      continue;
    }
    const WakeSignal& awaited = submitted ? ready : submitted_signal(token);
    if (!awaited.wait_for(tag_of(token), serial_wait_spins())) {
      return false;
    }
  }
  return true;
}

bool OrderedStages::run_serial(std::uint64_t token, std::size_t runner) {
  CHECKED_ASSERT(holds_serial_turn(runner),
                 "one thread runs the serial stages at a time, the one whose turn it is");
  CHECKED_ASSERT(token == completed_, "the serial stages take every token once, in token order");
  CHECKED_ASSERT(token < published_.load(std::memory_order_acquire),
                 "no token is completed before it is submitted");
  CHECKED_ASSERT(holds_tag(ready_signal(token), token),
                 "the serial stages of a token run after its parallel stages");
  StageOutcome& outcome = outcome_of(token);
  for (std::size_t stage = first_serial_; stage < stages_.size() && outcome.ok(); ++stage) {
    outcome = guarded([&] { return stages_[stage].body(token, runner); });
  }
  if (!outcome.ok()) {
    stop_all(std::move(outcome));
    return false;
  }
  CHECKED_ASSERT(slot_carries(token),
                 "a slot carries the token it was given until that token is through");
  ++completed_;
  done_signal(token, stages_.size() - 1).publish(tag_of(token));
  return true;
}

bool OrderedStages::holds_serial_turn(std::size_t runner) const {
  // Only the serial thread gives the turn back to the calling thread, between two tokens.
  const bool callers_turn = (turn_.load() & WakeSignal::kValueBits) == kCallerTurn;
  return runner == kCallingRunner ? callers_turn : runner == kSerialRunner && !callers_turn;
}

bool OrderedStages::slot_carries(std::uint64_t token) const {
  // The calling thread publishes a token before it stores its tag in the slot, so a thread that
  // has taken the token may still see the tag of the slot's token before, or none.
  const WakeSignal& submitted = submitted_signal(token);
  return holds_tag(submitted, token) ||
         (token < slots_ ? (submitted.load() & WakeSignal::kValueBits) == 0
                         : holds_tag(submitted, token - slots_));
}

bool OrderedStages::slot_is_free(std::uint64_t token) const {
  if (token < slots_) {
    return true;
  }
  // The serial stages complete the tokens in order: the later of the two through means both are.
  const std::uint64_t last_needed = token - slots_ + (reads_previous_ ? 1 : 0);
  return holds_tag(done_signal(last_needed, stages_.size() - 1), last_needed);
}

void OrderedStages::run_serial_thread() {
  while (true) {
    const std::uint32_t turn = turn_.load();
    if ((turn & WakeSignal::kStopBit) != 0) {
      return;
    }
    if (turn == kCallerTurn) {
      // Parked while the calling thread runs the serial stages.
      if (!turn_.wait_while(kCallerTurn, 0)) {
        return;
      }
    } else if (turn == kAskedTurn) {
      // Between two tokens: the calling thread goes on from the next one, unless it has taken
      // its ask back meanwhile.
      (void)turn_.compare_and_publish(kAskedTurn, kCallerTurn);
    } else if (const std::uint64_t token = completed_;
               !wait_ready(token, kSerialRunner) || !run_serial(token, kSerialRunner)) {
      return;
    }
  }
}

bool OrderedStages::complete_on_caller(std::uint64_t count) {
  while (completed_ < count) {
    if (failed_.load(std::memory_order_acquire) || !wait_ready(completed_, kCallingRunner) ||
        !run_serial(completed_, kCallingRunner)) {
      return false;
    }
  }
  return true;
}

bool OrderedStages::wait_completed(std::uint64_t count, std::uint64_t wake_at) {
  if (count == 0) {
    return !failed_.load(std::memory_order_acquire);
  }
  if (caller_runs_serial_stages()) {
    return complete_on_caller(count);
  }
  // The serial stages run in token order, so the last stage of token count - 1 done means that
  // all before it are done too.
  const WakeSignal& last_needed = done_signal(count - 1, stages_.size() - 1);
  if (last_needed.load() == tag_of(count - 1)) {
    return true;
  }
  if (serial_turn_ == SerialTurn::asked) {
    // The serial thread has a submitted token to complete, after which it answers the ask.
    if (!turn_.wait_while(kAskedTurn, serial_wait_spins())) {
      return false;
    }
    serial_turn_ = SerialTurn::caller;
    return complete_on_caller(count);
  }
  return done_signal(wake_at - 1, stages_.size() - 1)
      .wait_for(tag_of(wake_at - 1), serial_wait_spins());
}

Status OrderedStages::acquire() {
  share_threads_for_load();
  // The slot's last token must be through, and so must the token after it, when that one reads
  // the slot's results.
  const std::uint64_t token = submitted_;
  const std::uint64_t kept = reads_previous_ ? 2 : 1;
  if (token + kept > slots_) {
    const std::uint64_t needed = token + kept - slots_;
    const std::uint64_t wake_at = std::min(needed + slots_ / kWakesPerRing, token);
    if (!wait_completed(needed, wake_at)) {
      return stopped();
    }
  }
  return unless_stopped();
}

Status OrderedStages::submit() {
  CHECKED_ASSERT(failed_.load(std::memory_order_relaxed) || slot_is_free(submitted_),
                 "a slot is filled again only once the token it held, and the token after that "
                 "one where it reads the slot, are through");
  const std::uint64_t token = submitted_++;
  outcome_of(token) = StageOutcome{};
  published_.store(submitted_, std::memory_order_release);
  submitted_signal(token).publish(tag_of(token));
  if (has_workers_) {
    work_.publish_to_one(tag_of(token));
  }
  if (caller_runs_serial_stages()) {
    if (threads_in_use_ == 1) {
      // Alone, the calling thread takes each token through every stage at once.
      (void)complete_on_caller(submitted_);
    } else {
      // Completes the tokens that are ready, without waiting for any.
      while (completed_ < submitted_ && !failed_.load(std::memory_order_relaxed) &&
             ready_signal(completed_).load() == tag_of(completed_) &&
             run_serial(completed_, kCallingRunner)) {
      }
    }
  }
  return unless_stopped();
}

Status OrderedStages::stopped() {
  return failed(Failure(kStoppedStep));
}

Status OrderedStages::unless_stopped() const {
  return failed_.load(std::memory_order_acquire) ? stopped() : Status{};
}

void OrderedStages::stop_all(StageOutcome failure) {
  failure_ = std::move(failure);
  failed_.store(true, std::memory_order_release);
  stop_signals();
}

void OrderedStages::stop_signals() {
  work_.stop();
  workers_in_use_.stop();
  turn_.stop();
  for (std::size_t signal = 0; signal < slots_ * signals_per_slot_; ++signal) {
    signals_[signal].stop();
  }
}

void OrderedStages::stop_threads() {
  stop_signals();
  for (std::thread& worker : workers_) {
    worker.join();
  }
  if (serial_thread_.joinable()) {
    serial_thread_.join();
  }
  workers_.clear();
}

Status OrderedStages::conclude(StageOutcome produced) {
  // Whatever stopped the producer, every token it submitted goes through first, unless one of
  // them fails; that failure comes first in token order, so it is the outcome.
  (void)wait_completed(submitted_, submitted_);
  stop_threads();
  CHECKED_ASSERT(failed_.load(std::memory_order_acquire) || completed_ == submitted_,
                 "a run that does not fail takes every submitted token through every stage");
  StageOutcome outcome =
      failed_.load(std::memory_order_acquire) ? std::move(failure_) : std::move(produced);
  if (outcome.exception) {
    std::rethrow_exception(outcome.exception);
  }
  return std::move(outcome.status);
}

}  // namespace tilegrab
