// processors.cpp - how many processors this process may run on
#include "common/processors.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace tilegrab {
namespace {

// Computes a processor count from two limits: the scheduler affinity mask and the CPU quotas of
// the process's cgroup and its ancestors. The quota side finds the cgroup v2 mount point and the
// process's own cgroup, then reads cpu.max from there up to the root. Files that can't be read or
// parsed count as no quota, so the affinity count then stands alone.
constexpr const char* kSelfCgroup = "/proc/self/cgroup";
constexpr const char* kMountInfo = "/proc/self/mountinfo";
constexpr const char* kDefaultCgroupRoot = "/sys/fs/cgroup";
constexpr std::string_view kUnifiedHierarchy = "0::";  // the cgroup v2 line of /proc/self/cgroup
constexpr std::string_view kNoQuota = "max";

std::size_t affinity_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  // A file that can't be opened yields an empty string, which the callers treat as holding no
  // matching line or no quota.
  text << file.rdbuf();
  return text.str();
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be digits: "12x" is rejected, as are empty and out-of-range numbers.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return number;
}

// cpu.max holds the quota and the period, in microseconds: "150000 100000" is 1.5 processors.
std::optional<std::size_t> quota_in(const std::string& cpu_max) {
  std::istringstream fields(cpu_max);
  std::string quota;
  std::string period;
  if (!(fields >> quota >> period) || quota == kNoQuota) {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> runtime = parse_number(quota);
  const std::optional<std::uint64_t> length = parse_number(period);
  if (!runtime || !length || *length == 0) {
    return std::nullopt;
  }
  // Rounds up, so "150000 100000" gives 249999 / 100000 = 2; a quota of zero still gives 1.
  return static_cast<std::size_t>(std::max<std::uint64_t>(1, (*runtime + *length - 1) / *length));
}

// Where the cgroup v2 file system is mounted: field 5 of its line in mountinfo, whose fields
// after " - " start with the file system type.
std::string cgroup_root() {
  std::istringstream lines(file_text(kMountInfo));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t separator = line.find(" - ");
    if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0) {
      continue;
    }
    std::istringstream fields(line.substr(0, separator));
    std::string field;
    // Leaves the fifth field, the mount point, in `field`.
    for (int index = 0; index < 5 && fields >> field; ++index) {
    }
    return field;
  }
  return kDefaultCgroupRoot;
}

}  // namespace

std::optional<std::size_t> cgroup_cpu_quota(std::string_view self_cgroup,
                                            const std::string& cgroup_root) {
  std::istringstream lines{std::string(self_cgroup)};
  std::string cgroup;
  while (std::getline(lines, cgroup) && !cgroup.starts_with(kUnifiedHierarchy)) {
  }
  // The loop also ends when the lines run out, so this tells a match from a missing v2 line.
  if (!cgroup.starts_with(kUnifiedHierarchy)) {
    return std::nullopt;
  }
  cgroup.erase(0, kUnifiedHierarchy.size());
  // A quota above limits every cgroup below it.
  std::optional<std::size_t> smallest;
  while (true) {
    const std::optional<std::size_t> quota = quota_in(file_text(cgroup_root + cgroup + "/cpu.max"));
    if (quota) {
      smallest = std::min(smallest.value_or(*quota), *quota);
    }
    if (cgroup.empty() || cgroup == "/") {
      return smallest;
    }
    // Drops the last component: "/a/b" becomes "/a", then "", whose pass reads the root's cpu.max
    // and ends the loop.
    cgroup.erase(cgroup.rfind('/'));
  }
}

std::size_t usable_processors() {
  const std::size_t allowed = affinity_processors();
  const std::optional<std::size_t> quota = cgroup_cpu_quota(file_text(kSelfCgroup), cgroup_root());
  // A quota can only lower the count: 8 allowed with a quota of 2 gives 2.
  return quota ? std::max<std::size_t>(1, std::min(allowed, *quota)) : allowed;
}

}  // namespace tilegrab
