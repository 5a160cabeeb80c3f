// durability.hpp - how far a run makes sure that its files outlive a crash of the system
#pragma once

#include <cstdint>

namespace tilegrab {

// A file put in place without a flush is whole for every reader at once, but the system may
// write its name to the disk before its bytes: a power cut soon after can leave it empty.
enum class Durability : std::uint8_t {
  none,       // put in place, flushed when the system flushes
  each_file,  // each file's bytes flushed before it gets its name, its folder after
  at_end,     // every file system the run wrote to flushed once, when the run has written all
};

}  // namespace tilegrab
