// processor_load_test.cpp - the threads a run takes for the machine's load, and the load as Linux
// tells it
#include "pipeline/processor_load.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tilegrab {
namespace {

// A run of up to 8 threads, of which the calling thread and the serial thread stay in use, on a
// machine of 15 processors.
constexpr std::size_t kFewest = 2;
constexpr std::size_t kMost = 8;
constexpr std::size_t kProcessors = 15;

TEST(ShareForLoad, TakesTheIdleProcessorsOneThreadAtATimeAndGivesThemBackAtOnce) {
  struct Case {
    const char* name;
    std::size_t in_use;
    std::size_t awake;
    std::size_t runnable;  // the machine's, the run's awake threads included
    ThreadShare expected;
  };
  const Case cases[] = {
      {"alone: every thread, polling", 8, 8, 9, {8, true}},
      {"alone, its threads asleep: the same", 8, 2, 3, {8, true}},
      {"alone after a busy spell: one thread more", 2, 2, 2, {3, true}},
      {"fifteen runs started together: the fewest at once", 8, 8, 120, {2, false}},
      {"every processor taken by others: the fewest, no polling", 4, 3, 30, {2, false}},
      {"one processor left for two threads: no polling", 2, 1, 15, {2, false}},
      {"two processors left: two threads, polling", 2, 1, 14, {2, true}},
      {"five processors left to six threads: five", 6, 6, 16, {5, true}},
      {"five processors left to four threads: five", 4, 4, 14, {5, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThreadShare share =
        share_for_load(c.in_use, c.awake, kFewest, kMost, ProcessorLoad{kProcessors, c.runnable});
    EXPECT_EQ(share.threads, c.expected.threads);
    EXPECT_EQ(share.polls, c.expected.polls);
  }
}

// Runs that grow at once, each seeing the others' threads, meet at a fair share and stay there.
TEST(ShareForLoad, RunsThatGrowTogetherSettleOnTheirShare) {
  constexpr std::size_t kRuns = 3;
  std::size_t threads = kFewest;
  for (int look = 0; look < 20; ++look) {
    const ProcessorLoad load{kProcessors, kRuns * threads};
    threads = share_for_load(threads, threads, kFewest, kMost, load).threads;
  }
  EXPECT_EQ(threads, kProcessors / kRuns);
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
