// read_ahead_test.cpp - a producer ahead of its consumer on plain integers: the items in order and
// the end, never more waiting than the bound, a failure or an exception after the items before
// it, the same without a thread, and a consumer that stops early
#include "pipeline/read_ahead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/refusing_launcher.hpp"

namespace tilegrab {
namespace {

using testing::refuse_threads;
using testing::refusing_launcher;

constexpr int kItems = 5000;
constexpr std::size_t kBound = 4;

// How the producer ends after its items.
enum class Ending { last_item, failure, exception };

// Makes 0, 1, 2, ... up to `count`, then ends as `ending` says; counts its calls.
struct Counting {
  int count = kItems;
  Ending ending = Ending::last_item;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  Result<std::optional<int>> operator()() const {
    const int item = calls->fetch_add(1);
    if (item < count) {
      return item;
    }
    if (ending == Ending::failure) {
      return failed(Failure("make item", "number " + std::to_string(item)));
    }
    if (ending == Ending::exception) {
      throw std::runtime_error("thrown");
    }
    return std::optional<int>();
  }
};

// Every item the consumer gets, in order, and how the run ended: "" at the end, else the failure.
std::pair<std::vector<int>, std::string> consume(ReadAhead<int>& ahead) {
  std::vector<int> items;
  while (true) {
    Result<std::optional<int>> next = ahead.next();
    if (!next) {
      return {items, next.error().text()};
    }
    if (!*next) {
      return {items, ""};
    }
    items.push_back(**next);
  }
}

std::vector<int> first_items(int count) {
  std::vector<int> items(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    items[static_cast<std::size_t>(k)] = k;
  }
  return items;
}

// With a thread of its own and without one, the consumer gets the same: every item in order, then
// the end or the failure, which stays the answer to every later call.
TEST(ReadAhead, GivesTheProducersItemsInOrderThenItsEnd) {
  for (const bool refused : {false, true}) {
    for (const Ending ending : {Ending::last_item, Ending::failure}) {
      SCOPED_TRACE(std::string(refused ? "no thread" : "a thread") +
                   (ending == Ending::failure ? ", failing" : ""));
      refuse_threads(refused ? 1 : 0, refused ? 1 : 0);
      ReadAhead<int> ahead(Counting{kItems, ending}, kBound, refusing_launcher);
      EXPECT_EQ(ahead.runs_apart(), !refused);
      const auto [items, end] = consume(ahead);
      EXPECT_EQ(items, first_items(kItems));
      const std::string failure = ending == Ending::failure ? "make item: number 5000" : "";
      EXPECT_EQ(end, failure);
      const Result<std::optional<int>> again = ahead.next();
      EXPECT_EQ(again ? "" : again.error().text(), failure);
      EXPECT_TRUE(!again || !*again);
    }
  }
  refuse_threads(0, 0);
}

TEST(ReadAhead, AnExceptionComesAfterTheItemsBeforeIt) {
  ReadAhead<int> ahead(Counting{3, Ending::exception}, kBound);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(*ahead.next(), k);
  }
  EXPECT_THROW((void)ahead.next(), std::runtime_error);
}

// A consumer that takes nothing holds the producer at the bound; one that stops early ends the
// producer's thread when it goes.
TEST(ReadAhead, TheProducerWaitsAtTheBoundAndStopsWithTheConsumer) {
  const Counting producer;
  {
    ReadAhead<int> ahead(producer, kBound);
    while (producer.calls->load() < static_cast<int>(kBound)) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The bound waiting, and the one made while they wait for room.
    EXPECT_LE(producer.calls->load(), static_cast<int>(kBound) + 1);
    EXPECT_EQ(*ahead.next(), 0);
  }
  EXPECT_LT(producer.calls->load(), kItems);
}

}  // namespace
}  // namespace tilegrab
