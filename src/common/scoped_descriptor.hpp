// scoped_descriptor.hpp - a file descriptor closed when it goes out of scope, unless released
#pragma once

#include <unistd.h>

#include <utility>

namespace tilegrab {

class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int descriptor) : descriptor_(descriptor) {}
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  ~ScopedDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }

  // The descriptor, or a negative number where the call that made it failed.
  int get() const { return descriptor_; }

  // The descriptor, left open.
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

}  // namespace tilegrab
