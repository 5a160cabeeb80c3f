// interrupt_signals.hpp - the signals that would end a run, as a failure it cleans up after
//
// The signals a user, a job runner or a resource limit sends to stop a process: INT, TERM, HUP,
// QUIT, XCPU, USR1, USR2, ALRM, VTALRM and PROF. Once caught, each only sets a flag. The run
// looks at the flag wherever it can block or run long, fails there as it fails anywhere, removes
// what it had not finished and reports "interrupted by SIGTERM"; the process then ends by the
// signal, as a shell expects of a program that was interrupted. A signal ignored when the
// program started (nohup, a background job) stays ignored.
//
// The handlers are installed without SA_RESTART: a read from a FIFO or a slow device that is
// waiting returns EINTR when a signal comes, and the loop around it looks at the flag. That only
// works on the thread the signal lands on, so threads the run starts are started with the
// signals blocked (InterruptSignalsBlocked): a signal sent to the process then lands on the
// main thread.
#pragma once

#include <signal.h>

#include "common/result.hpp"
#include "common/source_location.hpp"

namespace tilegrab {

// From here on each of the signals above that is not ignored only sets the flag.
void catch_interrupt_signals();

// Fails with "interrupted by SIGINT" (or the signal that came first) once one has arrived; the
// report names `where`. Allocates nothing.
Status check_interrupted(SourceLocation where = SourceLocation::current());

// The signal that arrived first, 0 if none did. Safe on any thread, cheap enough for any loop.
int interrupting_signal();

// Waits until a read of `descriptor` (a pipe, a FIFO, a terminal) would not wait, or fails as
// check_interrupted does once a signal arrives. Unlike a look at the flag before a read, it
// leaves no moment in which a signal could come unnoticed just before the wait begins. Where the
// wait itself fails, it returns at once and the read that follows reports the error.
Status wait_until_readable(int descriptor, SourceLocation where = SourceLocation::current());

// Ends the process by `signal` with its default action.
[[noreturn]] void end_by_signal(int signal);

// The run's last look at the signals: ends the process by the signal that arrived, if one did,
// and otherwise gives each caught signal its default action back, so that one that comes while
// the process ends (its files closed, its memory given back, its libraries' teardown) ends it
// by that signal rather than setting a flag that nothing looks at any more. Call it once the
// exit status is known and its report written; nothing of the run may look at the flag after.
void stop_catching_interrupt_signals();

// While one lives, the caught signals are blocked on the calling thread, and on every thread it
// starts meanwhile, which keeps them so. release() unblocks them on the calling thread early;
// a signal that came meanwhile is delivered then.
class InterruptSignalsBlocked {
 public:
  InterruptSignalsBlocked();
  ~InterruptSignalsBlocked() { release(); }
  InterruptSignalsBlocked(const InterruptSignalsBlocked&) = delete;
  InterruptSignalsBlocked& operator=(const InterruptSignalsBlocked&) = delete;

  void release();

 private:
  friend Status wait_until_readable(int descriptor, SourceLocation where);

  sigset_t before_{};  // the mask to restore
  bool blocked_ = false;
};

}  // namespace tilegrab
