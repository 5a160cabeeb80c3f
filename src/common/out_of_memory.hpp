// out_of_memory.hpp - an allocation that fails becomes the failure of the step that made it
#pragma once

#include <new>
#include <stdexcept>
#include <utility>

#include "common/result.hpp"
#include "common/source_location.hpp"

namespace tilegrab {

// Runs `body`, which returns a Result or a Status, and turns an allocation that fails inside it
// into Failure::out_of_memory(step) ("read cdg file: out of memory"). A request beyond what a
// container can ever hold (std::length_error) is the same failure.
// The report names the place of the call.
template <typename Body>
auto with_memory_of(StepName step, Body&& body, SourceLocation where = SourceLocation::current())
    -> decltype(std::forward<Body>(body)()) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    return failed(Failure::out_of_memory(step, where));
  } catch (const std::length_error&) {
    return failed(Failure::out_of_memory(step, where));
  }
}

}  // namespace tilegrab
