// output_name.cpp - what the name of an output leads to, and so how its file is written
#include "files/output_name.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "common/os_error.hpp"
#include "files/temporary_name.hpp"

namespace tilegrab {
namespace {

// The kernel's own bound on the links of one path (ELOOP past it).
constexpr int kMostLinks = 40;

Status creation_failure(int error_number, SourceLocation where = SourceLocation::current()) {
  return failed(Failure(kCreateOutputStep, os_error_text(error_number), where));
}

// Follows the symbolic links from `path` to the first name that is none, or that names nothing,
// and leaves it in `end`. A relative link leads from the folder that holds it.
Status follow_links(const char* path, std::string& end) {
  end.assign(path);
  std::array<char, PATH_MAX> target{};
  for (int link = 0; link <= kMostLinks; ++link) {
    struct stat status {};
    if (::lstat(end.c_str(), &status) != 0) {
      return errno == ENOENT ? Status{} : creation_failure(errno);
    }
    if (!S_ISLNK(status.st_mode)) {
      return {};
    }
    const ssize_t length = ::readlink(end.c_str(), target.data(), target.size());
    if (length < 0) {
      return creation_failure(errno);
    }
    if (static_cast<std::size_t>(length) == target.size()) {
      return creation_failure(ENAMETOOLONG);
    }
    const std::string_view leads_to(target.data(), static_cast<std::size_t>(length));
    if (leads_to.starts_with('/')) {
      end.assign(leads_to);
    } else {
      end.resize(split_final_path(end).folder.size());
      end += leads_to;
    }
  }
  return creation_failure(ELOOP);
}

// What a symbolic link at `path` leads to, `target` being the status of that (stat's).
Status look_through_link(const char* path, const struct stat& target,
                         std::span<const FileIdentity> inputs, OutputName& name) {
  if (S_ISDIR(target.st_mode)) {
    return creation_failure(EISDIR);
  }
  if (is_one_of(target, inputs)) {
    return failed(Failure(kOutputIsInput));
  }
  if (S_ISREG(target.st_mode)) {
    TRY(follow_links(path, name.path));
    // A link that only the kernel follows, such as /proc/self/fd/1 on a file since deleted,
    // leads elsewhere by its text: the file is then written where the kernel finds it.
    struct stat followed {};
    if (::lstat(name.path.c_str(), &followed) == 0 &&
        identity_of(followed) == identity_of(target)) {
      name.kind = OutputKind::replaced_file;
      name.existing = target;
      return {};
    }
  }
  name.kind = OutputKind::in_place;
  name.path.assign(path);
  return {};
}

}  // namespace

bool is_one_of(const struct stat& status, std::span<const FileIdentity> inputs) {
  return std::find(inputs.begin(), inputs.end(), identity_of(status)) != inputs.end();
}

Status look_at_output_name(const char* path, std::span<const FileIdentity> inputs,
                           OutputName& name) {
  const std::string_view given(path);
  if (given.empty()) {
    return creation_failure(ENOENT);
  }
  // "name/" can only be a folder.
  if (given.back() == '/') {
    return creation_failure(EISDIR);
  }
  struct stat status {};
  if (::lstat(path, &status) != 0) {
    if (errno != ENOENT) {
      return creation_failure(errno);
    }
    name.kind = OutputKind::new_file;
    name.path.assign(given);
    return {};
  }
  if (S_ISREG(status.st_mode)) {
    if (is_one_of(status, inputs)) {
      return failed(Failure(kOutputIsInput));
    }
    name.kind = OutputKind::replaced_file;
    name.path.assign(given);
    name.existing = status;
    return {};
  }
  if (S_ISDIR(status.st_mode)) {
    return creation_failure(EISDIR);
  }
  if (!S_ISLNK(status.st_mode)) {
    name.kind = OutputKind::in_place;
    name.path.assign(given);
    return {};
  }
  struct stat target {};
  if (::stat(path, &target) == 0) {
    return look_through_link(path, target, inputs, name);
  }
  if (errno != ENOENT) {
    return creation_failure(errno);
  }
  // A link that leads nowhere: its target is made, as a write through it would make it.
  TRY(follow_links(path, name.path));
  if (split_final_path(name.path).name.empty()) {
    return creation_failure(EISDIR);
  }
  name.kind = OutputKind::new_file;
  return {};
}

}  // namespace tilegrab
