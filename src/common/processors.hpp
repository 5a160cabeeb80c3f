// processors.hpp - how many processors this process may run on
#pragma once

#include <cstddef>

namespace tilegrab {

// The processors in this process's CPU affinity mask (so `taskset -c 0` gives 1); at least 1.
std::size_t usable_processors();

}  // namespace tilegrab
