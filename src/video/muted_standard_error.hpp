// muted_standard_error.hpp - standard error sent to /dev/null while a library may write to it
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace tilegrab {

// libx264 writes some messages straight to descriptor 2 instead of through FFmpeg's log (a
// failed allocation while the encoder opens, for one), and a run's standard error is for its
// own report alone. While an object of this lives, descriptor 2 is /dev/null; the stream comes
// back when it ends. Nothing else may write standard error meanwhile, so it spans one call on
// the run's only thread, before the encoder's threads exist.
class MutedStandardError {
 public:
  MutedStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
    const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_device >= 0) {
      (void)::dup2(null_device, STDERR_FILENO);
    }
    if (null_device >= 0) {
      (void)::close(null_device);
    }
  }
  MutedStandardError(const MutedStandardError&) = delete;
  MutedStandardError& operator=(const MutedStandardError&) = delete;
  ~MutedStandardError() {
    if (saved_ >= 0) {
      (void)::dup2(saved_, STDERR_FILENO);
      (void)::close(saved_);
    }
  }

 private:
  int saved_;
};

}  // namespace tilegrab
