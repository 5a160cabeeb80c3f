// owner_and_permissions.cpp - a new file that replaces another keeps that one's owner and mode
#include "files/owner_and_permissions.hpp"

#include <unistd.h>

namespace tilegrab {
namespace {

constexpr mode_t kPermissionBits = 07777;

}  // namespace

void keep_owner_and_permissions(int descriptor, const struct stat& replaced) {
  // Asked once: a rerun of held frames replaces thousands of files.
  static const uid_t user = ::geteuid();
  static const gid_t group = ::getegid();
  // Owner first, since a change of owner clears the set-user-ID bit.
  if (replaced.st_uid != user) {
    if (::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
      (void)::fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
    }
  } else if (replaced.st_gid != group) {
    (void)::fchown(descriptor, static_cast<uid_t>(-1), replaced.st_gid);
  }
  const mode_t permissions = replaced.st_mode & kPermissionBits;
  if (permissions != new_file_permissions()) {
    (void)::fchmod(descriptor, permissions);
  }
}

mode_t new_file_permissions() {
  static const mode_t permissions = [] {
    // The umask can only be read by setting it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return kNewFileMode & ~mask;
  }();
  return permissions;
}

}  // namespace tilegrab
