// fatal_failure.hpp - the one way tilegrab stops on a failure
//
// Every failure is fatal. The report goes to standard error as two lines: where in the program the
// failure arose, then the message the user acts on. The process then ends with kFailureExitStatus.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

namespace tilegrab {

inline constexpr int kFailureExitStatus = 101;

// Writes the failure report for `message` and ends the process with kFailureExitStatus.
[[noreturn]] void fatal_failure(std::string_view message,
                                std::source_location where = std::source_location::current());

// A failed equality check: the message names what was compared, then the actual value is shown
// against the expected one.
[[noreturn]] void fatal_inequality(std::string_view what, std::uint64_t actual,
                                   std::uint64_t expected,
                                   std::source_location where = std::source_location::current());

// Stops with `message` when `condition` is false. For internal invariants that no input reaches.
inline void check_invariant(bool condition, std::string_view message,
                            std::source_location where = std::source_location::current()) {
  if (!condition) {
    fatal_failure(message, where);
  }
}

}  // namespace tilegrab
