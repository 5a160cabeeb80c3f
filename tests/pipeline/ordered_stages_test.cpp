// ordered_stages_test.cpp - the engine of ordered stages on plain integer tokens: order, the bound
// on tokens alive, failures at every stage, threads refused, and the end of a run with threads
// still waiting
#include "pipeline/ordered_stages.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tilegrab {
namespace {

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

// Three stages on integer tokens: a parallel stage puts the token's square in its slot after a
// random delay, a parallel stage adds the square of the token before (which it reads from that
// token's slot), and the serial stage records the sum. Each stage also checks that its slot
// still holds its own token, and the slot of the token before its own, which a ring that
// overran would break.
class IntegerStages {
 public:
  IntegerStages(const ThreadCase& threads, std::uint64_t seed, ThreadLauncher launch,
                PreviousSquare previous = PreviousSquare::from_its_first_stage)
      : engine_({previous == PreviousSquare::from_its_first_stage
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
                kSlots,
                StageThreads{.workers = threads.workers,
                             .serial_thread = threads.serial_thread,
                             .worker_niceness = 0,
                             .serial_runner_helps = threads.serial_runner_helps,
                             .launch = launch}),
        slots_(engine_.slot_count()),
        delays_(engine_.runner_count()) {
    for (std::size_t runner = 0; runner < delays_.size(); ++runner) {
      delays_[runner].seed(seed * 100 + runner);
    }
  }

  // Produces `tokens` tokens; the producer itself fails at `producer_fails_at` when given.
  Status run(std::uint64_t tokens, std::optional<std::uint64_t> producer_fails_at = {}) {
    return engine_.run([&]() -> Status {
      for (std::uint64_t token = 0; token < tokens; ++token) {
        if (Status acquired = engine_.acquire(); !acquired) {
          return acquired;
        }
        const std::size_t alive = ++alive_;
        max_alive_ = std::max(max_alive_, alive);
        if (producer_fails_at == token) {
          return failed(Failure("produce"));
        }
        slots_[engine_.slot_of(token)].token = token;
        if (Status submitted = engine_.submit(); !submitted) {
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
  std::size_t slot_count() const { return engine_.slot_count(); }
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
    const std::uint64_t before = slots_[engine_.slot_of(token - 1)].token;
    if (before != token - 1) {
      slots_intact_ = false;
    }
    return before * before;
  }

  Slot& own_slot(std::uint64_t token) {
    Slot& slot = slots_[engine_.slot_of(token)];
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
                          : (token > 0 ? slots_[engine_.slot_of(token - 1)].square : 0);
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

  OrderedStages engine_;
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

TEST(OrderedStages, KeepsTokenOrderAndTheBoundUnderRandomDelays) {
  for (const ThreadCase& threads : kThreadCases) {
    for (const PreviousSquare previous :
         {PreviousSquare::from_its_first_stage, PreviousSquare::from_its_input}) {
      SCOPED_TRACE(std::string(threads.name) + (previous == PreviousSquare::from_its_input
                                                    ? ", reading the input before"
                                                    : ", reading a result before"));
      IntegerStages stages(threads, 1, launch_system_thread, previous);
      const Status outcome = stages.run(kTokens);
      ASSERT_TRUE(outcome) << outcome.error().text();
      EXPECT_EQ(stages.recorded, first_tokens(kTokens));
      EXPECT_TRUE(stages.slots_intact());
      EXPECT_LE(stages.max_alive(), stages.slot_count());
    }
  }
}

// How a stage fails: as a value, or by throwing.
enum class FaultKind { value, exception };

TEST(OrderedStages, AFailureAtAnyStageIsTheOutcomeAndNothingAfterItHappens) {
  constexpr std::uint64_t kFailingTokens[] = {0, 1, 37, 500};
  for (const ThreadCase& threads : kThreadCases) {
    for (const std::size_t stage : {0, 1, 2}) {
      for (const std::uint64_t failing : kFailingTokens) {
        for (const FaultKind kind : {FaultKind::value, FaultKind::exception}) {
          SCOPED_TRACE(std::string(threads.name) + ", stage " + std::to_string(stage) + ", token " +
                       std::to_string(failing) +
                       (kind == FaultKind::value ? ", as a value" : ", thrown"));
          IntegerStages stages(threads, failing + 1, launch_system_thread);
          // Later tokens fail too, at an earlier stage, and may do so first in time: the first
          // token in order is still the one reported.
          stages.fault = [&](std::uint64_t token, std::size_t at) -> Status {
            if ((token == failing && at == stage) || (token > failing && at == 0)) {
              if (kind == FaultKind::exception) {
                throw std::bad_alloc();
              }
              return failed(Failure::message("token " + std::to_string(token)));
            }
            return {};
          };
          if (kind == FaultKind::exception) {
            EXPECT_THROW((void)stages.run(kTokens), std::bad_alloc);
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

// Refuses the k-th thread it is asked for (counting from 1), or every one from the k-th on.
struct Refusal {
  std::size_t first;
  bool and_later;
};
std::atomic<std::size_t> threads_asked{0};
Refusal refusal{0, false};

std::thread refusing_launcher(std::function<void()> body) {
  const std::size_t asked = ++threads_asked;
  if (asked == refusal.first || (refusal.and_later && asked > refusal.first)) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::thread(std::move(body));
}

TEST(OrderedStages, ARefusedThreadLeavesItsWorkToTheOthers) {
  const ThreadCase threads{"three workers and a serial thread", 3, true};
  // Thread 1 is the first worker, thread 4 the serial thread.
  for (const Refusal tried :
       {Refusal{1, false}, Refusal{4, false}, Refusal{1, true}, Refusal{2, true}}) {
    SCOPED_TRACE("refused from thread " + std::to_string(tried.first) +
                 (tried.and_later ? " on" : " only"));
    threads_asked = 0;
    refusal = tried;
    IntegerStages stages(threads, 5, refusing_launcher);
    const Status outcome = stages.run(kTokens);
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_EQ(stages.recorded, first_tokens(kTokens));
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
    // Made and never run: no thread was started.
    const IntegerStages unused(threads, 8, launch_system_thread);
  }
}

// An internal error in a stage on any thread ends the process as it would on one thread: the
// tokens before it first go through, then the report, then the failure status.
TEST(OrderedStagesDeathTest, AnInternalErrorOnAnyThreadEndsTheRunAfterTheTokensBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const ThreadCase& threads : kThreadCases) {
    SCOPED_TRACE(threads.name);
    EXPECT_EXIT(
        {
          IntegerStages stages(threads, 9, launch_system_thread);
          stages.fault = [](std::uint64_t token, std::size_t at) -> Status {
            if (at == 2 && token < 3) {
              std::fprintf(stderr, "token %d through\n", static_cast<int>(token));
            }
            if (token == 3 && at == 0) {
              stop_on_internal_error("a broken invariant", SourceLocation::current());
            }
            return {};
          };
          (void)stages.run(kTokens);
        },
        ::testing::ExitedWithCode(kFailureExitStatus),
        "token 0 through\ntoken 1 through\ntoken 2 through\ntilegrab: failed at "
        ".*ordered_stages_test.cpp:[0-9]+\na broken invariant\n");
  }
}

}  // namespace
}  // namespace tilegrab
