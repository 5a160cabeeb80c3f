// address_space.cpp - what tests that limit the address space of a binary need to know
#include "support/address_space.hpp"

#include <vector>

#include "support/run_binary.hpp"

namespace tilegrab::testing {

bool binary_is_wrapped(const std::string& path) {
  const std::vector<std::uint8_t> start = read_file(path);
  return start.size() >= 2 && start[0] == '#' && start[1] == '!';
}

std::uint64_t smallest_startup_limit(const std::string& command, const TempDir& dir) {
  std::uint64_t too_small = 1024;
  std::uint64_t enough = std::uint64_t{4} << 20;  // 4 GiB
  constexpr std::uint64_t kPrecision = 64;
  while (enough - too_small > kPrecision) {
    const std::uint64_t middle = (too_small + enough) / 2;
    const RunResult result =
        run_shell_script("ulimit -v " + std::to_string(middle) + " && " + command, dir.path());
    (result.exit_status == 0 ? enough : too_small) = middle;
  }
  return enough;
}

}  // namespace tilegrab::testing
