// made_up_load.hpp - machine loads that a test makes up, for the engine to follow instead of the
// machine's own
#pragma once

#include <cstddef>
#include <optional>

#include "pipeline/processor_load.hpp"

namespace tilegrab::testing {

// A machine of 4 processors that the run has to itself: every thread it asks for is used.
std::optional<ProcessorLoad> idle_machine();

// The same machine with every processor taken by other work: the run is the calling thread's.
std::optional<ProcessorLoad> busy_machine();

// Loads that change as the looks go on, over a cycle of twelve looks: taken by others, idle, or
// some processors left; so that threads are parked and unparked, and the serial stages change
// threads, in mid-run.
std::optional<ProcessorLoad> changing_machine();
// How many looks make its cycle, and how many it has been given so far in this process.
std::size_t changing_machine_cycle();
std::size_t changing_machine_looks();

}  // namespace tilegrab::testing
