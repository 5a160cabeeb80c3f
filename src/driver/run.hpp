// run.hpp - the whole program: arguments in, exit status out
#pragma once

#include <span>

namespace tilegrab {

// Runs one operation for the arguments after the program path and returns the exit status: 0,
// or 101 after the failure report (input/run_program.hpp).
int run(std::span<const char* const> arguments);

}  // namespace tilegrab
