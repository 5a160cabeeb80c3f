// song_walk.cpp - the songs of a library: every song below its folders, and the songs named
#include "library/song_walk.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "common/file_identity.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "input/sound_beside.hpp"
#include "input/sound_rule.hpp"

namespace tilegrab {
namespace {

constexpr StepName kWalkStep = "find songs";

struct FreeWithFree {
  void operator()(char* text) const { std::free(text); }
};

// The folder's path with every symbolic link resolved, or none.
std::optional<std::string> resolved(const std::string& path) {
  const std::unique_ptr<char, FreeWithFree> real(::realpath(path.c_str(), nullptr));
  if (!real) {
    return std::nullopt;
  }
  return std::string(real.get());
}

bool lies_inside(const std::string& path, const std::string& folder) {
  const std::optional<std::string> real = resolved(path);
  return real && real->size() > folder.size() && real->starts_with(folder) &&
         ((*real)[folder.size()] == '/' || folder == "/");
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Walks one folder given on the command line.
class FolderWalk {
 public:
  FolderWalk(const std::string& top, std::vector<LibrarySong>& found)
      : top_(top), top_real_(resolved(top).value_or(top)), found_(found) {}

  void walk() {
    const std::size_t first = found_.size();
    // Folders still to read, each as its path and its path below the top.
    std::vector<std::pair<std::string, std::string>> folders{{top_, ""}};
    while (!folders.empty()) {
      auto [folder, below] = std::move(folders.back());
      folders.pop_back();
      const std::optional<std::vector<std::string>> names = folder_names(folder);
      if (!names) {
        found_.push_back({folder, below, "read folder: " + os_error_text(errno)});
        continue;
      }
      for (const std::string& name : *names) {
        if (name.starts_with('.')) {
          continue;
        }
        const std::string path = joined(folder, name);
        const std::string path_below = below + name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
          continue;  // gone since the folder was read
        }
        if (S_ISDIR(status.st_mode)) {
          folders.emplace_back(path, path_below + "/");
        } else if (is_song_name(name) && (S_ISREG(status.st_mode) || linked_song(path))) {
          found_.push_back({path, path_below, {}});
        }
      }
    }
    std::sort(
        found_.begin() + static_cast<std::ptrdiff_t>(first), found_.end(),
        [](const LibrarySong& one, const LibrarySong& other) { return one.below < other.below; });
  }

 private:
  // A symbolic link to a regular file inside the top folder.
  bool linked_song(const std::string& path) const {
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
           lies_inside(path, top_real_);
  }

  const std::string& top_;
  std::string top_real_;
  std::vector<LibrarySong>& found_;
};

// Drops every song after the first of the same file, and keeps every problem.
void drop_repeats(std::vector<LibrarySong>& songs) {
  std::set<std::pair<dev_t, ino_t>> seen;
  std::erase_if(songs, [&seen](const LibrarySong& song) {
    struct stat status {};
    if (!song.problem.empty() || ::stat(song.path.c_str(), &status) != 0) {
      return false;
    }
    const FileIdentity identity = identity_of(status);
    return !seen.insert({identity.device, identity.inode}).second;
  });
}

}  // namespace

Result<std::vector<LibrarySong>> find_songs(std::span<const std::string> paths) {
  return with_memory_of(kWalkStep, [&]() -> Result<std::vector<LibrarySong>> {
    std::vector<LibrarySong> songs;
    for (const std::string& path : paths) {
      struct stat status {};
      if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        FolderWalk(path, songs).walk();
      } else {
        songs.push_back({path, path.substr(name_start(path)), {}});
      }
    }
    drop_repeats(songs);
    return songs;
  });
}

}  // namespace tilegrab
