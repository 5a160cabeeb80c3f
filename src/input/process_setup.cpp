// process_setup.cpp - what the process puts right before it reads its arguments
#include "input/process_setup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "common/interrupt_signals.hpp"

namespace tilegrab {
namespace {

constexpr int kStandardDescriptors = 3;  // standard input, output and error

}  // namespace

void prepare_process() {
  // open() takes the lowest free descriptor, so each closed one is filled in turn.
  for (int descriptor = 0; descriptor < kStandardDescriptors; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) < 0) {
      (void)::open("/dev/null", O_RDWR);
    }
  }
  (void)std::signal(SIGPIPE, SIG_IGN);
  (void)std::signal(SIGXFSZ, SIG_IGN);
  catch_interrupt_signals();
}

}  // namespace tilegrab
