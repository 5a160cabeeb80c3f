// processors.cpp - how many processors this process may run on
#include "common/processors.hpp"

#include <sched.h>

namespace tilegrab {

std::size_t usable_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    return 1;
  }
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

}  // namespace tilegrab
