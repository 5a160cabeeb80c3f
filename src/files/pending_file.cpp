// pending_file.cpp - a file being written that is not yet under its name
#include "files/pending_file.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace tilegrab {

void PendingFile::discard() {
  for (int* descriptor : {&descriptor_, &place_}) {
    if (*descriptor >= 0) {
      ::close(*descriptor);
      *descriptor = -1;
    }
  }
  if (!temporary_.empty()) {
    (void)::unlinkat(folder_->descriptor(), temporary_.c_str(), 0);
    temporary_.clear();
  }
  folder_.reset();
}

}  // namespace tilegrab
