// checked_assert.hpp - assertions of the checked builds, compiled away in release builds
//
// CHECKED_ASSERT(condition, invariant) states what must hold at a point of the program. In the
// checked builds (the debug, sanitizer and ThreadSanitizer presets, which define
// TILEGRAB_CHECK_INVARIANTS) a false condition writes the failure report, whose first line names
// the place in the source and whose second names the invariant and the condition, and ends the
// process at once with the failure status, on whichever thread it is met. Unlike
// stop_on_internal_error it is never thrown or handed back to another thread: the state it guards
// is broken, so nothing may wait on it while the stack unwinds. Release builds neither evaluate
// the condition nor keep its text; it still has to compile.
#pragma once

#include <cstdlib>

#include "common/exit_status.hpp"
#include "common/failure.hpp"
#include "common/failure_report.hpp"
#include "common/source_location.hpp"

namespace tilegrab {

#if defined(TILEGRAB_CHECK_INVARIANTS)
inline constexpr bool kChecksInvariants = true;
#else
inline constexpr bool kChecksInvariants = false;
#endif

// Reports the broken `invariant` as met at `where` and ends the process. The report allocates
// nothing, so it also comes out when memory is exhausted.
[[noreturn]] inline void stop_on_broken_invariant(StepName invariant, SourceLocation where) {
  (void)report_failure(Failure(invariant, {}, where));
  std::_Exit(kFailureExitStatus);
}

}  // namespace tilegrab

#if defined(TILEGRAB_CHECK_INVARIANTS)
#define CHECKED_ASSERT(condition, invariant)                                                      \
  ((condition)                                                                                    \
       ? static_cast<void>(0)                                                                     \
       : ::tilegrab::stop_on_broken_invariant("broken invariant: " invariant " (" #condition ")", \
                                              ::tilegrab::SourceLocation::current()))
#else
#define CHECKED_ASSERT(condition, invariant) static_cast<void>(sizeof(!(condition)))
#endif
