// owner_and_permissions.hpp - a new file that replaces another keeps that one's owner and mode
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace tilegrab {

// Gives the new file at `descriptor` the owner and permissions of the file `replaced`, as far as
// the process may: only root may give a file away, a group of its own any owner may set. What
// cannot be kept is let go: the file is written all the same.
void keep_owner_and_permissions(int descriptor, const struct stat& replaced);

// The permissions open() gives a new file of mode 0666 under this process's umask. The umask is
// read once, on the first call; call it first before other threads create files.
mode_t new_file_permissions();

// The mode new files are created with; the umask narrows it.
inline constexpr mode_t kNewFileMode = 0666;

}  // namespace tilegrab
