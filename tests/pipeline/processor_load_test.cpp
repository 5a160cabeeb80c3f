// processor_load_test.cpp - the threads a run takes for the machine's load, and the load as Linux
// tells it
#include "pipeline/processor_load.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tilegrab {
namespace {

// A run of 2 to 8 threads on a machine of 15 processors.
constexpr std::size_t kFewest = 2;
constexpr std::size_t kMost = 8;
constexpr std::size_t kProcessors = 15;

TEST(ShareForLoad, TakesTheIdleProcessorsOneThreadAtATimeAndGivesThemBackAtOnce) {
  struct Case {
    const char* name;
    std::size_t in_use;
    std::size_t others;  // tasks runnable besides the run's own awake threads
    ThreadShare expected;
  };
  const Case cases[] = {
      {"alone: every thread, polling", 8, 1, {8, true}},
      {"alone after a busy spell: one thread more", 2, 0, {3, true}},
      {"fifteen runs started together: the fewest at once", 8, 112, {2, false}},
      {"every processor taken by others: the fewest, no polling", 4, 27, {2, false}},
      {"one processor left for two threads: no polling", 2, 14, {2, false}},
      {"two processors left: two threads, polling", 2, 13, {2, true}},
      {"five processors left to six threads: five", 6, 10, {5, true}},
      {"five processors left to four threads: five", 4, 10, {5, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThreadShare share = share_for_load(c.in_use, kFewest, kMost, kProcessors, c.others);
    EXPECT_EQ(share.threads, c.expected.threads);
    EXPECT_EQ(share.polls, c.expected.polls);
  }
}

// Runs that grow at once, each seeing the others' threads, meet at a fair share and stay there.
TEST(ShareForLoad, RunsThatGrowTogetherSettleOnTheirShare) {
  constexpr std::size_t kRuns = 3;
  std::size_t threads = kFewest;
  for (int look = 0; look < 20; ++look) {
    threads = share_for_load(threads, kFewest, kMost, kProcessors, (kRuns - 1) * threads).threads;
  }
  EXPECT_EQ(threads, kProcessors / kRuns);
}

// What the others want: the runnable tasks less the run's awake threads, and a burst at one look
// in three moves nothing, where a change that lasts two looks does.
TEST(OthersDemand, IsTheMedianOfTheLastThreeLooks) {
  OthersDemand others;
  EXPECT_EQ(others.tasks(), 0U);
  others.add(ProcessorLoad{kProcessors, 9}, 8);
  EXPECT_EQ(others.tasks(), 1U);
  others.add(ProcessorLoad{kProcessors, 3}, 8);  // more awake than runnable: none
  EXPECT_EQ(others.tasks(), 0U);
  others.add(ProcessorLoad{kProcessors, 30}, 8);
  EXPECT_EQ(others.tasks(), 1U);
  others.add(ProcessorLoad{kProcessors, 10}, 8);
  EXPECT_EQ(others.tasks(), 2U);
  others.add(ProcessorLoad{kProcessors, 40}, 8);
  EXPECT_EQ(others.tasks(), 22U);
}

TEST(SampleProcessorLoad, GivesTheOnlineProcessorsAndAtLeastTheCallingThread) {
  const std::optional<ProcessorLoad> load = sample_processor_load();
  ASSERT_TRUE(load.has_value());
  EXPECT_EQ(load->processors, static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_GE(load->runnable, 1U);
  // Read again from the file it keeps open.
  EXPECT_TRUE(sample_processor_load().has_value());
}

}  // namespace
}  // namespace tilegrab
