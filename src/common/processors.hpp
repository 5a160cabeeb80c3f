// processors.hpp - how many processors this process may run on
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tilegrab {

// The processors in this process's CPU affinity mask (so `taskset -c 0` gives 1), or fewer where
// its cgroup's CPU quota allows fewer (a container given 2.5 processors gets 3); at least 1.
std::size_t usable_processors();

// The CPU quota of the cgroup v2 that `self_cgroup` (the text of /proc/self/cgroup) names, with
// the cgroup file system mounted at `cgroup_root`: the smallest cpu.max of that cgroup and of
// each cgroup above it, in whole processors rounded up. None where no level sets a quota ("max").
std::optional<std::size_t> cgroup_cpu_quota(std::string_view self_cgroup,
                                            const std::string& cgroup_root);

}  // namespace tilegrab
