// interrupt_signals.cpp - the signals that would end a run, as a failure it cleans up after
#include "common/interrupt_signals.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace tilegrab {
namespace {

struct CaughtSignal {
  int number;
  StepName report;  // the whole message line, a literal, so that no allocation is needed
};

constexpr std::array kCaughtSignals{
    CaughtSignal{SIGINT, "interrupted by SIGINT"},
    CaughtSignal{SIGTERM, "interrupted by SIGTERM"},
    CaughtSignal{SIGHUP, "interrupted by SIGHUP"},
    CaughtSignal{SIGQUIT, "interrupted by SIGQUIT"},
    CaughtSignal{SIGXCPU, "interrupted by SIGXCPU"},
    CaughtSignal{SIGUSR1, "interrupted by SIGUSR1"},
    CaughtSignal{SIGUSR2, "interrupted by SIGUSR2"},
    CaughtSignal{SIGALRM, "interrupted by SIGALRM"},
    CaughtSignal{SIGVTALRM, "interrupted by SIGVTALRM"},
    CaughtSignal{SIGPROF, "interrupted by SIGPROF"},
};

// The status a shell gives a process that a signal ended is this plus the signal's number.
constexpr int kSignalStatusBase = 128;

// Written by the handler on whichever thread the signal lands, read by the run.
std::atomic<int> arrived{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int signal) {
  // The first signal is the one reported; a later one (SIGXCPU comes again every second of
  // processor time past the limit) changes nothing.
  int none = 0;
  arrived.compare_exchange_strong(none, signal);
}

sigset_t caught_set() {
  sigset_t set{};
  sigemptyset(&set);
  for (const CaughtSignal& caught : kCaughtSignals) {
    sigaddset(&set, caught.number);
  }
  return set;
}

}  // namespace

void catch_interrupt_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  // Without SA_RESTART, so that a waiting read returns EINTR. Each handler blocks the others
  // while it runs; it is short.
  action.sa_mask = caught_set();
  for (const CaughtSignal& caught : kCaughtSignals) {
    struct sigaction before {};
    if (::sigaction(caught.number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
      continue;  // nohup, or a shell's background job: whoever started us asked for that
    }
    (void)::sigaction(caught.number, &action, nullptr);
  }
}

Status check_interrupted(SourceLocation where) {
  const int signal = arrived.load(std::memory_order_relaxed);
  if (signal == 0) {
    return {};
  }
  for (const CaughtSignal& caught : kCaughtSignals) {
    if (caught.number == signal) {
      return failed(Failure(caught.report, {}, where));
    }
  }
  return failed(Failure("interrupted by a signal", {}, where));
}

int interrupting_signal() {
  return arrived.load(std::memory_order_relaxed);
}

Status wait_until_readable(int descriptor, SourceLocation where) {
  // With the signals blocked, a signal that comes after the look at the flag stays pending, and
  // ppoll, which unblocks them only while it waits, returns EINTR for it at once.
  InterruptSignalsBlocked blocked;
  pollfd input{descriptor, POLLIN, 0};
  while (true) {
    TRY(check_interrupted(where));
    if (::ppoll(&input, 1, nullptr, &blocked.before_) >= 0 || errno != EINTR) {
      return {};
    }
  }
}

void end_by_signal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  (void)::sigaction(signal, &action, nullptr);
  sigset_t just_this{};
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  (void)::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)::raise(signal);
  // Only where the default action does not end the process (it does for every signal caught).
  std::_Exit(kSignalStatusBase + signal);
}

void stop_catching_interrupt_signals() {
  // Blocked meanwhile: a signal that comes before its default action is back stays pending, and
  // is delivered with that action when the mask is restored.
  const InterruptSignalsBlocked blocked;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (const CaughtSignal& caught : kCaughtSignals) {
    struct sigaction current {};
    if (::sigaction(caught.number, nullptr, &current) == 0 && current.sa_handler == note_signal) {
      (void)::sigaction(caught.number, &default_action, nullptr);
    }
  }
  if (const int signal = interrupting_signal(); signal != 0) {
    end_by_signal(signal);
  }
}

InterruptSignalsBlocked::InterruptSignalsBlocked() {
  const sigset_t set = caught_set();
  blocked_ = ::pthread_sigmask(SIG_BLOCK, &set, &before_) == 0;
}

void InterruptSignalsBlocked::release() {
  if (blocked_) {
    blocked_ = false;
    (void)::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
}

}  // namespace tilegrab
