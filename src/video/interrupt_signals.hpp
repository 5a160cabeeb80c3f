// interrupt_signals.hpp - SIGINT, SIGTERM and SIGHUP turned into a failure the run can clean up
#pragma once

#include "common/result.hpp"

namespace tilegrab {

// From here on the three signals only set a flag, so that an interrupted run goes the way of any
// failure: its temporary file removed, its report written.
void catch_interrupt_signals();

// Fails with "interrupted by SIGINT" (or the signal that came) once one of them has arrived.
Status check_interrupted();

// The signal that arrived, 0 if none did.
int interrupting_signal();

// Ends the process by `signal` with its default action, as a shell expects of a program that it
// interrupted: a loop over songs stops at Ctrl-C instead of going on with the next song.
[[noreturn]] void end_by_signal(int signal);

}  // namespace tilegrab
