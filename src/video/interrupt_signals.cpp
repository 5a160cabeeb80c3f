// interrupt_signals.cpp - SIGINT, SIGTERM and SIGHUP turned into a failure the run can clean up
#include "video/interrupt_signals.hpp"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

namespace tilegrab {
namespace {

constexpr std::array kInterruptSignals = {SIGINT, SIGTERM, SIGHUP};
// The status a shell gives a process that a signal ended is this plus the signal's number.
constexpr int kSignalStatusBase = 128;

// Written by the handler, read by the run between frames.
std::atomic<int> arrived{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int signal) {
  int none = 0;
  arrived.compare_exchange_strong(none, signal);
}

}  // namespace

void catch_interrupt_signals() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kInterruptSignals) {
    (void)::sigaction(signal, &action, nullptr);
  }
}

Status check_interrupted() {
  const int signal = arrived.load();
  if (signal == 0) {
    return {};
  }
  const char* name = ::sigabbrev_np(signal);
  return failed(Failure::message(std::string("interrupted by SIG") + (name ? name : "?")));
}

int interrupting_signal() {
  return arrived.load();
}

void end_by_signal(int signal) {
  (void)std::signal(signal, SIG_DFL);
  sigset_t just_this{};
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  (void)::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  (void)::raise(signal);
  std::_Exit(kSignalStatusBase + signal);
}

}  // namespace tilegrab
