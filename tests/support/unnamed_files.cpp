// unnamed_files.cpp - the files without a name that running processes are writing in a folder
#include "support/unnamed_files.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tilegrab::testing {

std::vector<std::uintmax_t> unnamed_files_in(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The links in /proc hold resolved absolute paths, so a relative folder or one reached through a
  // symlink must be made canonical to match.
  const std::string prefix = fs::canonical(folder, error).string() + "/#";
  constexpr std::string_view kGone = " (deleted)";
  std::vector<std::uintmax_t> sizes;
  for (fs::directory_iterator process("/proc", error), end; !error && process != end;
       process.increment(error)) {
    const std::string name = process->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // Kept apart from error, so that a process that ends or hides its descriptors stops only its
    // own loop.
    std::error_code gone;
    for (fs::directory_iterator descriptor(process->path() / "fd", gone);
         !gone && descriptor != end; descriptor.increment(gone)) {
      std::error_code unreadable;
      const std::string target = fs::read_symlink(descriptor->path(), unreadable).string();
      // The last test drops deleted files deeper down, such as "/folder/#sub/x (deleted)".
      if (unreadable || !target.starts_with(prefix) || !target.ends_with(kGone) ||
          target.find('/', prefix.size()) != std::string::npos) {
        continue;
      }
      struct stat status {};
      // stat follows the descriptor's link to the open file itself, which no path reaches; a file
      // held by two descriptors is listed twice.
      if (::stat(descriptor->path().c_str(), &status) == 0) {
        sizes.push_back(static_cast<std::uintmax_t>(status.st_size));
      }
    }
  }
  return sizes;
}

}  // namespace tilegrab::testing
