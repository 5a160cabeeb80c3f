// late_signal.cpp - a library loaded with LD_PRELOAD that signals its process as the process ends
//
// TILEGRAB_LATE_SIGNAL names the signal by its number. The library's destructor sends it once
// main has returned, among the last steps of the process's end (the libraries' teardown, after
// every file is closed). The variable is taken out of the environment at once, so that the
// processes this one starts (a folder run's song runs) load the library but send nothing.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int late_signal = 0;

__attribute__((constructor)) void take_late_signal() {
  if (const char* number = std::getenv("TILEGRAB_LATE_SIGNAL"); number != nullptr) {
    late_signal = std::atoi(number);
    ::unsetenv("TILEGRAB_LATE_SIGNAL");
  }
}

__attribute__((destructor)) void send_late_signal() {
  if (late_signal != 0) {
    (void)::kill(::getpid(), late_signal);
  }
}

}  // namespace
