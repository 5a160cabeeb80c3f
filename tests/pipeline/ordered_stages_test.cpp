// ordered_stages_test.cpp - the engine of ordered stages on plain integer tokens: the plans it
// refuses, order, the bound on tokens alive, failures at every stage, threads refused, and the end
// of a run with threads still waiting
#include "pipeline/ordered_stages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/checked_assert.hpp"
#include "common/exit_status.hpp"
#include "support/made_up_load.hpp"
#include "support/refusing_launcher.hpp"

namespace tilegrab {
namespace {

using testing::busy_machine;
using testing::changing_machine;
using testing::refuse_threads;
using testing::refusing_launcher;
using testing::threads_asked;

constexpr std::uint64_t kTokens = 2000;
constexpr std::size_t kSlots = 8;

struct ThreadCase {
  const char* name;
  std::size_t workers;
  bool serial_thread;
  bool serial_runner_helps = false;
};

// Every way the stages can be shared out: the calling thread alone, workers without a serial
// thread, a serial thread without workers, and both; with the runner of the serial stages
// helping the workers or not.
const ThreadCase kThreadCases[] = {
    {"calling thread alone", 0, false},
    {"one worker, no serial thread", 1, false},
    {"two workers and the calling thread helping", 2, false, true},
    {"serial thread alone", 0, true},
    {"one worker and a serial thread", 1, true},
    {"two workers and a serial thread helping", 2, true, true},
    {"four workers and a serial thread", 4, true},
};

// Where the second stage takes the square of the token before from.
enum class PreviousSquare {
  from_its_first_stage,  // what the first stage made for that token
  from_its_input,        // that token's number, as the producer filled it in, squared
};

// The engine of a plan the test means to be run.
std::unique_ptr<OrderedStages> made(Result<std::unique_ptr<OrderedStages>> engine) {
  if (!engine) {
    throw std::logic_error("refused: " + engine.error().text());
  }
  return std::move(*engine);
}

StageThreads plan_of(const ThreadCase& threads, ThreadLauncher launch,
                     ProcessorLoadSampler sample_load = nullptr) {
  return StageThreads{.workers = threads.workers,
                      .serial_thread = threads.serial_thread,
                      .worker_niceness = 0,
                      .serial_runner_helps = threads.serial_runner_helps,
                      .launch = launch,
                      .sample_load = sample_load};
}

// Three stages on integer tokens: a parallel stage puts the token's square in its slot after a
// random delay, a parallel stage adds the square of the token before (which it reads from that
// token's slot), and the serial stage records the sum. Each stage also checks that its slot
// still holds its own token, and the slot of the token before its own, which a ring that
// overran would break.
class IntegerStages {
 public:
  IntegerStages(const ThreadCase& threads, std::uint64_t seed, ThreadLauncher launch,
                PreviousSquare previous = PreviousSquare::from_its_first_stage,
                std::size_t slots = kSlots, ProcessorLoadSampler sample_load = nullptr)
      : IntegerStages(plan_of(threads, launch, sample_load), seed, previous, slots) {}

  IntegerStages(const StageThreads& plan, std::uint64_t seed,
                PreviousSquare previous = PreviousSquare::from_its_first_stage,
                std::size_t slots = kSlots)
      : engine_(made(OrderedStages::make(
            {previous == PreviousSquare::from_its_first_stage
                 ? parallel_stage([this](std::uint64_t token, std::size_t runner) {
                     return square(token, runner);
                   })
                 : parallel_stage_reading_previous_input(
                       [this](std::uint64_t token, std::size_t runner) {
                         if (Status squared = square(token, runner); !squared) {
                           return squared;
                         }
                         own_slot(token).previous_square = square_of_input_before(token);
                         return Status{};
                       }),
             previous == PreviousSquare::from_its_first_stage
                 ? parallel_stage([this](std::uint64_t token,
                                         std::size_t) { return add_previous(token, true); },
                                  0)
                 : parallel_stage([this](std::uint64_t token, std::size_t) {
                     return add_previous(token, false);
                   }),
             serial_stage([this](std::uint64_t token, std::size_t) { return record(token); })},
            slots, plan))),
        slots_(engine_->slot_count()),
        delays_(engine_->runner_count()) {
    for (std::size_t runner = 0; runner < delays_.size(); ++runner) {
      delays_[runner].seed(seed * 100 + runner);
    }
  }

  // Produces `tokens` tokens; the producer itself fails at `producer_fails_at` when given.
  Status run(std::uint64_t tokens, std::optional<std::uint64_t> producer_fails_at = {}) {
    return engine_->run([&]() -> Status {
      for (std::uint64_t token = 0; token < tokens; ++token) {
        if (Status acquired = engine_->acquire(); !acquired) {
          return acquired;
        }
        const std::size_t alive = ++alive_;
        max_alive_ = std::max(max_alive_, alive);
        if (producer_fails_at == token) {
          return failed(Failure("produce"));
        }
        slots_[engine_->slot_of(token)].token = token;
        if (Status submitted = engine_->submit(); !submitted) {
          return submitted;
        }
      }
      return {};
    });
  }

  std::vector<std::uint64_t> recorded;  // the serial stage's side effects, in the order made
  std::function<Status(std::uint64_t token, std::size_t stage)> fault =
      [](std::uint64_t, std::size_t) { return Status{}; };
  std::size_t max_alive() const { return max_alive_; }
  std::size_t slot_count() const { return engine_->slot_count(); }
  bool slots_intact() const { return slots_intact_; }

 private:
  struct Slot {
    std::uint64_t token = 0;
    std::uint64_t square = 0;
    std::uint64_t previous_square = 0;  // the first stage's, read from the input before
    std::uint64_t sum = 0;
  };

  // The square of the token before, from the number the producer put in its slot.
  std::uint64_t square_of_input_before(std::uint64_t token) {
    if (token == 0) {
      return 0;
    }
    const std::uint64_t before = slots_[engine_->slot_of(token - 1)].token;
    if (before != token - 1) {
      slots_intact_ = false;
    }
    return before * before;
  }

  Slot& own_slot(std::uint64_t token) {
    Slot& slot = slots_[engine_->slot_of(token)];
    if (slot.token != token) {
      slots_intact_ = false;
    }
    return slot;
  }

  Status square(std::uint64_t token, std::size_t runner) {
    std::this_thread::sleep_for(std::chrono::microseconds(delays_[runner]() % 50));
    own_slot(token).square = token * token;
    return fault(token, 0);
  }

  Status add_previous(std::uint64_t token, bool from_first_stage) {
    Slot& slot = own_slot(token);
    const std::uint64_t previous =
        !from_first_stage ? slot.previous_square
                          : (token > 0 ? slots_[engine_->slot_of(token - 1)].square : 0);
    slot.sum = slot.square + previous;
    return fault(token, 1);
  }

  Status record(std::uint64_t token) {
    if (Status faulted = fault(token, 2); !faulted) {
      return faulted;
    }
    const Slot& slot = own_slot(token);
    const std::uint64_t previous = token > 0 ? token - 1 : 0;
    if (slot.sum == token * token + (token > 0 ? previous * previous : 0)) {
      recorded.push_back(token);
    }
    --alive_;
    return {};
  }

  std::unique_ptr<OrderedStages> engine_;
  std::vector<Slot> slots_;
  std::vector<std::minstd_rand> delays_;  // one per runner, so that no two threads share one
  std::atomic<std::size_t> alive_{0};
  std::size_t max_alive_ = 0;  // known to the calling thread alone
  std::atomic<bool> slots_intact_{true};
};

std::vector<std::uint64_t> first_tokens(std::uint64_t count) {
  std::vector<std::uint64_t> tokens(count);
  for (std::uint64_t token = 0; token < count; ++token) {
    tokens[token] = token;
  }
  return tokens;
}

// Plans the engine cannot run correctly: each is refused with the rule it breaks, and before any
// thread is asked for.
TEST(OrderedStages, RefusesAPlanThatBreaksARule) {
  const StageBody body = [](std::uint64_t, std::size_t) { return Status{}; };
  const StageThreads threads{.workers = 2, .serial_thread = true, .launch = refusing_launcher};
  struct RefusedPlan {
    const char* rule;
    std::vector<Stage> stages;
    std::size_t slots = kSlots;
    StageThreads threads;
  };
  const RefusedPlan plans[] = {
      {"no stages", {}, kSlots, threads},
      {"no serial stage", {parallel_stage(body), parallel_stage(body)}, kSlots, threads},
      {"a parallel stage after a serial one",
       {parallel_stage(body), serial_stage(body), parallel_stage(body), serial_stage(body)},
       kSlots,
       threads},
      {"a stage that reads itself or a later stage",
       {parallel_stage(body, 0), serial_stage(body)},
       kSlots,
       threads},
      {"a stage that reads itself or a later stage",
       {parallel_stage(body, 1), parallel_stage(body), serial_stage(body)},
       kSlots,
       threads},
      {"a stage without a body", {parallel_stage(body), serial_stage(nullptr)}, kSlots, threads},
      {"fewer than 2 slots", {serial_stage(body)}, 1, threads},
      {"fewer than 2 slots", {serial_stage(body)}, 0, threads},
      {"threads without a launcher",
       {serial_stage(body)},
       kSlots,
       StageThreads{.workers = 1, .launch = nullptr}},
      {"threads without a launcher",
       {serial_stage(body)},
       kSlots,
       StageThreads{.serial_thread = true, .launch = nullptr}},
  };
  for (const RefusedPlan& plan : plans) {
    SCOPED_TRACE(plan.rule);
    refuse_threads(0, 0);
    const Result<std::unique_ptr<OrderedStages>> engine =
        OrderedStages::make(plan.stages, plan.slots, plan.threads);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error().text(), std::string("plan ordered stages: ") + plan.rule);
    EXPECT_EQ(threads_asked(), 0U);
  }
}

// With the machine's load fixed, or changing as the run goes on, so that workers are parked and
// unparked and polling stops and starts while tokens are in flight.
TEST(OrderedStages, KeepsTokenOrderAndTheBoundUnderRandomDelays) {
  for (const ThreadCase& threads : kThreadCases) {
    for (const ProcessorLoadSampler load : {ProcessorLoadSampler{nullptr}, &changing_machine}) {
      for (const PreviousSquare previous :
           {PreviousSquare::from_its_first_stage, PreviousSquare::from_its_input}) {
        // Two slots, the fewest a stage that reads the token before can run on, and a ring.
        for (const std::size_t slots : {std::size_t{2}, kSlots}) {
          SCOPED_TRACE(std::string(threads.name) +
                       (load == nullptr ? ", fixed load" : ", changing load") +
                       (previous == PreviousSquare::from_its_input ? ", reading the input before"
                                                                   : ", reading a result before") +
                       ", " + std::to_string(slots) + " slots");
          IntegerStages stages(threads, 1, launch_system_thread, previous, slots, load);
          const Status outcome = stages.run(kTokens);
          ASSERT_TRUE(outcome) << outcome.error().text();
          EXPECT_EQ(stages.recorded, first_tokens(kTokens));
          EXPECT_TRUE(stages.slots_intact());
          EXPECT_LE(stages.max_alive(), stages.slot_count());
        }
      }
    }
  }
}

// While every processor is taken by other work, the run is one thread's from the start: the
// calling thread runs every stage, and the other threads stay parked.
TEST(OrderedStages, ABusyMachineLeavesItAllToTheCallingThread) {
  for (const std::size_t threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::vector<std::size_t> runners(kTokens, OrderedStages::kFirstWorker);
    std::vector<std::uint64_t> recorded;
    const std::unique_ptr<OrderedStages> engine = made(OrderedStages::make(
        {parallel_stage([&](std::uint64_t token, std::size_t runner) {
           runners[token] = runner;
           return Status{};
         }),
         serial_stage([&](std::uint64_t token, std::size_t runner) {
           if (runner == OrderedStages::kCallingRunner) {
             recorded.push_back(token);
           }
           return Status{};
         })},
        kSlots, plan_stage_threads(threads, launch_system_thread, busy_machine)));
    const Status outcome = engine->run([&]() -> Status {
      for (std::uint64_t token = 0; token < kTokens; ++token) {
        TRY(engine->acquire());
        TRY(engine->submit());
      }
      return {};
    });
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(recorded, first_tokens(kTokens));
    EXPECT_EQ(std::count(runners.begin(), runners.end(), OrderedStages::kCallingRunner),
              static_cast<std::ptrdiff_t>(kTokens));
  }
}

// A machine whose load changes in mid-run moves the serial stages from the calling thread to the
// serial thread and back while tokens are in flight, and every token still passes them once, in
// order. The run goes on until they have moved both ways ten times, or for a few seconds at most.
TEST(OrderedStages, SerialStagesThatChangeThreadsInMidRunKeepTokenOrder) {
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kMovesWanted = 20;
  constexpr auto kLongestRun = std::chrono::seconds(10);
  constexpr auto kParallelWork = std::chrono::microseconds(20);
  std::vector<std::uint64_t> recorded;
  std::vector<std::size_t> serial_runners;
  std::atomic<std::size_t> moves{0};
  const std::unique_ptr<OrderedStages> engine = made(OrderedStages::make(
      {parallel_stage([&](std::uint64_t, std::size_t) {
         std::this_thread::sleep_for(kParallelWork);
         return Status{};
       }),
       serial_stage([&](std::uint64_t token, std::size_t runner) {
         if (!serial_runners.empty() && serial_runners.back() != runner) {
           moves.fetch_add(1, std::memory_order_relaxed);
         }
         recorded.push_back(token);
         serial_runners.push_back(runner);
         return Status{};
       })},
      kSlots, plan_stage_threads(kThreads, launch_system_thread, changing_machine)));
  const auto give_up_at = std::chrono::steady_clock::now() + kLongestRun;
  std::uint64_t tokens = 0;
  const Status outcome = engine->run([&]() -> Status {
    while (moves.load(std::memory_order_relaxed) < kMovesWanted &&
           std::chrono::steady_clock::now() < give_up_at) {
      TRY(engine->acquire());
      TRY(engine->submit());
      ++tokens;
    }
    return {};
  });
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_EQ(recorded, first_tokens(tokens));
  EXPECT_GE(moves.load(), kMovesWanted);
  for (const std::size_t runner : serial_runners) {
    EXPECT_TRUE(runner == OrderedStages::kCallingRunner || runner == OrderedStages::kSerialRunner)
        << "runner " << runner;
  }
}

// The plan for a thread count runs every token in order and uses that many threads in all: the
// calling thread and as many more as it asks the launcher for.
TEST(OrderedStages, ThePlanForAThreadCountRunsOnThatManyThreads) {
  for (std::size_t threads = 1; threads <= 9; ++threads) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    refuse_threads(0, 0);
    IntegerStages stages(plan_stage_threads(threads, refusing_launcher), 11);
    const Status outcome = stages.run(kTokens);
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(stages.recorded, first_tokens(kTokens));
    EXPECT_EQ(threads_asked(), threads - 1);
  }
}

// A plan of one serial stage: whichever thread runs it takes the tokens as they are submitted.
TEST(OrderedStages, ALoneSerialStageRunsEveryTokenInOrder) {
  for (const ThreadCase& threads : kThreadCases) {
    SCOPED_TRACE(threads.name);
    std::vector<std::uint64_t> recorded;
    const std::unique_ptr<OrderedStages> engine =
        made(OrderedStages::make({serial_stage([&](std::uint64_t token, std::size_t) {
                                   recorded.push_back(token);
                                   return Status{};
                                 })},
                                 2, plan_of(threads, launch_system_thread)));
    const Status outcome = engine->run([&]() -> Status {
      for (std::uint64_t token = 0; token < kTokens; ++token) {
        TRY(engine->acquire());
        TRY(engine->submit());
      }
      return {};
    });
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(recorded, first_tokens(kTokens));
  }
}

// How a stage fails: as a value, or by throwing.
enum class FaultKind { value, exception };

// What a stage throws: of no kind the engine knows, and naming its token.
struct TokenFault {
  std::uint64_t token;
};

TEST(OrderedStages, AFailureAtAnyStageIsTheOutcomeAndNothingAfterItHappens) {
  constexpr std::uint64_t kFailingTokens[] = {0, 1, 37, 500};
  for (const ThreadCase& threads : kThreadCases) {
    for (const std::size_t stage : {0, 1, 2}) {
      for (const std::uint64_t failing : kFailingTokens) {
        for (const FaultKind kind : {FaultKind::value, FaultKind::exception}) {
          // Under a changing load when thrown, so that workers are also parked while one fails.
          const ProcessorLoadSampler load =
              kind == FaultKind::exception ? &changing_machine : nullptr;
          SCOPED_TRACE(std::string(threads.name) + ", stage " + std::to_string(stage) + ", token " +
                       std::to_string(failing) +
                       (kind == FaultKind::value ? ", as a value" : ", thrown"));
          IntegerStages stages(threads, failing + 1, launch_system_thread,
                               PreviousSquare::from_its_first_stage, kSlots, load);
          // Later tokens fail too, at an earlier stage, and may do so first in time: the first
          // token in order is still the one reported, whether its failure is a value or thrown.
          stages.fault = [&](std::uint64_t token, std::size_t at) -> Status {
            if ((token == failing && at == stage) || (token > failing && at == 0)) {
              if (kind == FaultKind::exception) {
                throw TokenFault{token};
              }
              return failed(Failure::message("token " + std::to_string(token)));
            }
            return {};
          };
          if (kind == FaultKind::exception) {
            try {
              (void)stages.run(kTokens);
              ADD_FAILURE() << "nothing thrown";
            } catch (const TokenFault& fault) {
              EXPECT_EQ(fault.token, failing);
            }
          } else {
            const Status outcome = stages.run(kTokens);
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().text(), "token " + std::to_string(failing));
          }
          EXPECT_EQ(stages.recorded, first_tokens(failing));
        }
      }
    }
  }
}

// A producer that fails at token n first lets every token it submitted through.
TEST(OrderedStages, AFailingProducerLetsEverySubmittedTokenThroughFirst) {
  for (const ThreadCase& threads : kThreadCases) {
    SCOPED_TRACE(threads.name);
    IntegerStages stages(threads, 3, launch_system_thread);
    const Status outcome = stages.run(kTokens, 777);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text(), "produce");
    EXPECT_EQ(stages.recorded, first_tokens(777));
  }
}

TEST(OrderedStages, ARefusedThreadLeavesItsWorkToTheOthers) {
  const ThreadCase threads{"three workers and a serial thread", 3, true};
  struct Refused {
    std::size_t first;
    std::size_t last;
  };
  // Thread 1 is the first worker, thread 4 the serial thread.
  for (const Refused refused :
       {Refused{1, 1}, Refused{4, 4}, Refused{1, testing::kEveryLaterThread},
        Refused{2, testing::kEveryLaterThread}}) {
    SCOPED_TRACE("refused from thread " + std::to_string(refused.first) +
                 (refused.last == refused.first ? " only" : " on"));
    refuse_threads(refused.first, refused.last);
    IntegerStages stages(threads, 5, refusing_launcher);
    const Status outcome = stages.run(kTokens);
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(stages.recorded, first_tokens(kTokens));
    EXPECT_EQ(threads_asked(), 4U);
  }
}

// Threads that wait for tokens that never come, or for a slot, are stopped when the run ends.
TEST(OrderedStages, ARunEndsWhileItsThreadsWait) {
  for (const ThreadCase& threads : kThreadCases) {
    SCOPED_TRACE(threads.name);
    for (const std::uint64_t tokens : {0, 1, 3}) {
      IntegerStages stages(threads, 7, launch_system_thread);
      EXPECT_TRUE(stages.run(tokens));
      EXPECT_EQ(stages.recorded, first_tokens(tokens));
    }
    // Made and never run: no thread was asked for.
    refuse_threads(0, 0);
    const IntegerStages unused(threads, 8, refusing_launcher);
    EXPECT_EQ(threads_asked(), 0U);
  }
}

// A producer that submits without acquiring fills a slot whose token is still in flight. The
// checked builds stop there, before the token is overwritten, with the invariant broken; release
// builds do not check.
TEST(OrderedStagesDeathTest, ASlotFilledWhileItsTokenIsInFlightStopsTheCheckedBuild) {
  if (!kChecksInvariants) {
    GTEST_SKIP() << "a release build compiles the engine's invariant checks away";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto overfill = [] {
    // The serial thread holds token 0 in its stage until the third token is submitted, so that
    // the ring of two slots is full when it is.
    std::atomic<bool> started{false};
    std::atomic<bool> held{true};
    const ThreadCase threads{"serial thread alone", 0, true};
    const std::unique_ptr<OrderedStages> engine =
        made(OrderedStages::make({serial_stage([&](std::uint64_t, std::size_t) {
                                   started = true;
                                   while (held.load()) {
                                     std::this_thread::yield();
                                   }
                                   return Status{};
                                 })},
                                 2, plan_of(threads, launch_system_thread)));
    const Status outcome = engine->run([&]() -> Status {
      TRY(engine->acquire());
      TRY(engine->submit());
      TRY(engine->acquire());
      TRY(engine->submit());
      while (!started.load()) {
        std::this_thread::yield();
      }
      const Status third = engine->submit();
      held = false;
      return third;
    });
    std::exit(outcome ? 0 : 1);
  };
  EXPECT_EXIT(overfill(), ::testing::ExitedWithCode(kFailureExitStatus),
              "^tilegrab: failed at src/pipeline/ordered_stages\\.cpp:[0-9]+\n"
              "broken invariant: a slot is filled again only once the token it held");
}

}  // namespace
}  // namespace tilegrab
