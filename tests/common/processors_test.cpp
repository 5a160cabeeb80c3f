// processors_test.cpp - the CPU quota of a cgroup, read from a cgroup tree made for the test
#include "common/processors.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tilegrab {
namespace {

// Each case lays out a small cgroup tree in a temporary folder and hands its root to
// cgroup_cpu_quota with a membership text of its own, so the machine's real cgroups cannot change
// the result. The processor count is instead checked on the running machine, where only bounds can
// be known.
struct QuotaCase {
  const char* name;
  std::string self_cgroup;  // the text of /proc/self/cgroup
  // cpu.max of some cgroups, by path below the root ("" for the root itself)
  std::vector<std::pair<std::string, std::string>> cpu_max;
  // Empty when no quota applies, which is distinct from a quota of one processor.
  std::optional<std::size_t> expected;
};

// Each quota is the first number over the second: 250000/100000 is 2.5 and gives 3. With 8
// processors for /a/b but 2 for /a, the answer is 2.
TEST(CgroupCpuQuota, IsTheSmallestQuotaOnThePathRoundedUp) {
  const std::vector<QuotaCase> cases{
      {"no quota file", "0::/job\n", {}, std::nullopt},
      {"no quota set", "0::/job\n", {{"/job", "max 100000\n"}}, std::nullopt},
      {"whole processors", "0::/job\n", {{"/job", "300000 100000\n"}}, 3},
      {"a part of a processor rounds up", "0::/job\n", {{"/job", "250000 100000\n"}}, 3},
      {"less than one processor is one", "0::/job\n", {{"/job", "20000 100000\n"}}, 1},
      {"a parent's quota limits its child",
       "0::/a/b\n",
       {{"/a/b", "800000 100000"}, {"/a", "200000 100000"}},
       2},
      {"the child's own quota when smaller",
       "0::/a/b\n",
       {{"/a/b", "100000 100000"}, {"/a", "max 100000"}, {"", "400000 100000"}},
       1},
      {"a container's own root", "0::/\n", {{"", "200000 100000"}}, 2},
      {"the unified line among version 1 lines",
       "12:cpu,cpuacct:/x\n4:memory:/y\n0::/job\n",
       {{"/job", "150000 100000"}},
       2},
      {"version 1 only", "12:cpu,cpuacct:/job\n", {{"/job", "150000 100000"}}, std::nullopt},
      {"a malformed file is no quota", "0::/job\n", {{"/job", "lots 100000"}}, std::nullopt},
      {"a zero period is no quota", "0::/job\n", {{"/job", "100000 0"}}, std::nullopt},
  };
  for (const QuotaCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A new tree for each case, so that no cpu.max is left over to limit the next.
    const testing::TempDir root;
    for (const auto& [cgroup, text] : test.cpu_max) {
      // Makes missing parents and accepts folders that exist, so /a/b may come before /a.
      std::filesystem::create_directories(root.path() + cgroup);
      const std::string path = root.path() + cgroup + "/cpu.max";
      testing::write_file(
          path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    EXPECT_EQ(cgroup_cpu_quota(test.self_cgroup, root.path()), test.expected);
  }
}

TEST(UsableProcessors, IsAtLeastOneAndAtMostTheAffinityMask) {
  cpu_set_t allowed;
  // Asserted because CPU_COUNT below would otherwise read an unfilled mask.
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const std::size_t processors = usable_processors();
  EXPECT_GE(processors, 1U);
  EXPECT_LE(processors, static_cast<std::size_t>(CPU_COUNT(&allowed)));
}

}  // namespace
}  // namespace tilegrab
