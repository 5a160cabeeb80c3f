// file_identity.hpp - which file a descriptor or path stands for: its device and inode
#pragma once

#include <sys/stat.h>

namespace tilegrab {

// Two paths name the same file, through a symbolic or a hard link too, exactly when their
// identities are equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identity_of(const struct stat& status) {
  return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace tilegrab
