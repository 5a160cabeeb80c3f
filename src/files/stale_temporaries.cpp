// stale_temporaries.cpp - the temporary files of runs that died, found and removed by a later run
#include "files/stale_temporaries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "files/process_start.hpp"
#include "files/temporary_name.hpp"

namespace tilegrab {
namespace {

// Whether the process that `owner` names is still the one that made the file.
bool still_running(const TemporaryOwner& owner) {
  const auto process = static_cast<pid_t>(owner.process);
  if (process <= 0 || static_cast<std::uint64_t>(process) != owner.process) {
    return false;
  }
  return process_start_time(process) == owner.start;
}

// Removes the temporary file `name` in `folder` if no process holds it. It is locked while it is
// looked at, so that the file removed is the file found unheld.
bool remove_if_unheld(int folder, const char* name) {
  const int file =
      ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    return false;
  }
  bool removed = false;
  struct stat opened {};
  struct stat named {};
  if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) &&
      ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    removed = ::unlinkat(folder, name, 0) == 0;
  }
  ::close(file);
  return removed;
}

}  // namespace

std::size_t remove_stale_temporaries(int folder) {
  // Without /proc no owner can be told alive or not.
  if (this_process().start == 0) {
    return 0;
  }
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return 0;
  }
  DIR* const entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(entries)) {
    // Temporary names are hidden; most names in an output folder are not.
    if (entry->d_name[0] != '.') {
      continue;
    }
    const std::optional<TemporaryOwner> owner = temporary_owner(entry->d_name);
    if (!owner || *owner == this_process() || still_running(*owner)) {
      continue;
    }
    removed += remove_if_unheld(folder, entry->d_name) ? 1 : 0;
  }
  ::closedir(entries);
  return removed;
}

void hold_temporary(int descriptor) {
  (void)::flock(descriptor, LOCK_EX | LOCK_NB);
}

}  // namespace tilegrab
