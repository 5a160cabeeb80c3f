// temporary_file.cpp - a new file under a hidden name beside the name it is to be renamed to
#include "common/temporary_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace tilegrab {
namespace {

constexpr std::string_view kHiddenPrefix = ".";
constexpr std::string_view kUniqueSeparator = ".";
constexpr std::size_t kUniqueLength = 6;
constexpr std::string_view kUniqueAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kPermissionBits = 07777;

// Names taken by files of other runs, or left by a run that was killed, are passed over; past
// this many in a row something else is wrong, and the last error is the answer.
constexpr int kAttempts = 100;

// A bijective mix of 64 bits (the finaliser of SplitMix64), so that the attempts of processes
// with neighbouring ids do not walk over each other's names.
std::uint64_t mixed(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xbf58476d1ce4e5b9ULL;
  value ^= value >> 27;
  value *= 0x94d049bb133111ebULL;
  value ^= value >> 31;
  return value;
}

// Where UTF-8 text may be cut so that it keeps at most `length` bytes and no character is split.
std::size_t cut_at_character(std::string_view text, std::size_t length) {
  constexpr unsigned char kContinuationMask = 0xC0;
  constexpr unsigned char kContinuation = 0x80;
  if (length >= text.size()) {
    return text.size();
  }
  while (length > 0 &&
         (static_cast<unsigned char>(text[length]) & kContinuationMask) == kContinuation) {
    --length;
  }
  return length;
}

// NAME_MAX of the folder `folder` names ("" for the current one), or the usual limit where the
// system does not say.
std::size_t name_max_of(std::string_view folder) {
  const std::string path = folder.empty() ? std::string(".") : std::string(folder);
  const long limit = ::pathconf(path.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::atomic<std::uint64_t> attempts_made{0};

}  // namespace

std::string temporary_name(std::string_view final_name, std::string_view unique,
                           std::size_t name_max) {
  const std::size_t decoration = kHiddenPrefix.size() + kUniqueSeparator.size() + unique.size();
  const std::size_t room = name_max > decoration ? name_max - decoration : 0;
  std::string name(kHiddenPrefix);
  name += final_name.substr(0, cut_at_character(final_name, room));
  name += kUniqueSeparator;
  name += unique;
  return name;
}

std::string unique_characters(std::uint64_t attempt) {
  static const auto process = static_cast<std::uint64_t>(::getpid());
  std::uint64_t value = mixed((process << 32) ^ attempt);
  std::string characters(kUniqueLength, '0');
  for (char& character : characters) {
    character = kUniqueAlphabet[value % kUniqueAlphabet.size()];
    value /= kUniqueAlphabet.size();
  }
  return characters;
}

PathParts split_final_path(std::string_view final_path) {
  const std::size_t slash = final_path.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  return PathParts{final_path.substr(0, name_start), final_path.substr(name_start)};
}

int make_beside(std::string_view final_path, std::string& temporary_path, MakeAtPath make,
                void* context) {
  const PathParts parts = split_final_path(final_path);
  // NAME_MAX is 255 on the file systems of today; the folder is asked only when a name that
  // fits that is still too long for it.
  std::size_t name_max = NAME_MAX;
  bool asked_folder = false;
  int error = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporary_path.assign(parts.folder);
    temporary_path += temporary_name(parts.name, unique_characters(attempts_made++), name_max);
    const int made = make(temporary_path.c_str(), context);
    if (made >= 0) {
      return made;
    }
    error = errno;
    if (error == ENAMETOOLONG && !asked_folder) {
      asked_folder = true;
      name_max = name_max_of(parts.folder);
      // The whole path, with its final null, must fit PATH_MAX as well.
      constexpr std::size_t kLongestPath = PATH_MAX - 1;
      if (parts.folder.size() < kLongestPath) {
        name_max = std::min(name_max, kLongestPath - parts.folder.size());
      }
      continue;
    }
    if (error != EEXIST) {
      break;
    }
  }
  errno = error;
  return -1;
}

int create_temporary_beside(std::string_view final_path, std::string& temporary_path, int access) {
  return make_beside(
      final_path, temporary_path,
      [](const char* path, void* flags) {
        return ::open(path, *static_cast<int*>(flags) | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
      },
      &access);
}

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
