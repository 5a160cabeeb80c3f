// song_walk.cpp - the songs of a library: every song below its folders, and the songs named
#include "library/song_walk.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "common/file_identity.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "common/quoted_path.hpp"
#include "input/sound_beside.hpp"
#include "input/sound_rule.hpp"

namespace tilegrab {
namespace {

constexpr StepName kWalkStep = "find songs";

struct FreeWithFree {
  void operator()(char* text) const { std::free(text); }
};

// The path with every symbolic link resolved, or none.
std::optional<std::string> resolved(const std::string& path) {
  const std::unique_ptr<char, FreeWithFree> real(::realpath(path.c_str(), nullptr));
  if (!real) {
    return std::nullopt;
  }
  return std::string(real.get());
}

bool lies_inside(const std::string& real, const std::string& folder) {
  return real.size() > folder.size() && real.starts_with(folder) &&
         (real[folder.size()] == '/' || folder == "/");
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A folder still to read: its path, its path below the top, the folders that hold it (the top
// included) by their identity, and whether a link led to it.
struct PendingFolder {
  std::string path;
  std::string below;
  std::vector<FileIdentity> holders;
  bool through_link = false;
};

// A song found, with what tells two paths of one song apart.
struct Found {
  LibrarySong song;
  std::string same_path_key;  // its folder's real path and its name
  bool through_link = false;
};

// Walks one folder given on the command line.
class FolderWalk {
 public:
  FolderWalk(const std::string& top, std::string place, std::vector<Found>& found)
      : top_(top),
        top_real_(resolved(top).value_or(top)),
        place_(std::move(place)),
        found_(found) {}

  void walk() {
    const std::size_t first = found_.size();
    struct stat top_status {};
    (void)::stat(top_.c_str(), &top_status);
    std::vector<PendingFolder> folders{{top_, "", {identity_of(top_status)}, false}};
    while (!folders.empty()) {
      PendingFolder folder = std::move(folders.back());
      folders.pop_back();
      read_folder(folder, folders);
    }
    std::sort(
        found_.begin() + static_cast<std::ptrdiff_t>(first), found_.end(),
        [](const Found& one, const Found& other) { return one.song.below < other.song.below; });
  }

 private:
  void read_folder(const PendingFolder& folder, std::vector<PendingFolder>& folders) {
    const std::optional<std::vector<std::string>> names = folder_names(folder.path);
    if (!names) {
      add(folder.path, folder.below, FoundKind::unreadable, "read folder: " + os_error_text(errno),
          folder);
      return;
    }
    const std::string real_folder = resolved(folder.path).value_or(folder.path);
    for (const std::string& name : *names) {
      if (name.starts_with('.')) {
        continue;
      }
      const std::string path = joined(folder.path, name);
      const std::string below = folder.below + name;
      struct stat status {};
      if (::lstat(path.c_str(), &status) != 0) {
        continue;  // gone since the folder was read
      }
      if (S_ISDIR(status.st_mode)) {
        folders.push_back(inner_folder(folder, path, below, status, false));
      } else if (S_ISLNK(status.st_mode)) {
        follow_link(folder, path, below, name, folders);
      } else if (S_ISREG(status.st_mode) && is_song_name(name)) {
        add(path, below, FoundKind::song, {}, folder, joined(real_folder, name));
      }
    }
  }

  static PendingFolder inner_folder(const PendingFolder& folder, const std::string& path,
                                    const std::string& below, const struct stat& status,
                                    bool through_link) {
    PendingFolder inner{path, below + "/", folder.holders, folder.through_link || through_link};
    inner.holders.push_back(identity_of(status));
    return inner;
  }

  // A symbolic link: a song or a folder where it leads inside the top folder and to no folder
  // that holds it, and otherwise an entry not followed (a song's name leading nowhere fails).
  void follow_link(const PendingFolder& folder, const std::string& path, const std::string& below,
                   const std::string& name, std::vector<PendingFolder>& folders) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
      if (errno == ELOOP) {
        add(path, below, FoundKind::not_followed, "a loop of symbolic links", folder);
      } else if (is_song_name(name)) {
        add(path, below, FoundKind::unreadable,
            "its symbolic link leads nowhere: " + os_error_text(errno), folder);
      }
      return;
    }
    const bool is_folder = S_ISDIR(target.st_mode);
    if (!is_folder && !(S_ISREG(target.st_mode) && is_song_name(name))) {
      return;
    }
    const std::optional<std::string> real = resolved(path);
    if (!real || !(lies_inside(*real, top_real_) || (is_folder && *real == top_real_))) {
      add(path, below, FoundKind::not_followed,
          std::string("a symbolic link to ") + (is_folder ? "a folder" : "a song") + " outside " +
              quoted_path(top_),
          folder);
    } else if (!is_folder) {
      add(path, below, FoundKind::song, {}, folder,
          joined(resolved(folder.path).value_or(""), name));
    } else if (std::find(folder.holders.begin(), folder.holders.end(), identity_of(target)) !=
               folder.holders.end()) {
      add(path, below, FoundKind::not_followed, "a symbolic link to a folder that holds it, a loop",
          folder);
    } else {
      folders.push_back(inner_folder(folder, path, below, target, true));
    }
  }

  void add(const std::string& path, const std::string& below, FoundKind kind, std::string problem,
           const PendingFolder& folder, std::string same_path_key = {}) {
    found_.push_back(Found{LibrarySong{path, below, place_, kind, std::move(problem)},
                           std::move(same_path_key), folder.through_link});
  }

  const std::string& top_;
  std::string top_real_;
  std::string place_;
  std::vector<Found>& found_;
};

// A song named on the command line.
Found named_song(const std::string& path) {
  const std::size_t start = name_start(path);
  const std::string name = path.substr(start);
  const std::optional<std::string> folder = resolved(folder_of(path));
  return Found{LibrarySong{path, name, {}, FoundKind::song, {}},
               folder ? joined(*folder, name) : std::string(), false};
}

// Keeps one entry of each song reached twice: the first reached other than through a link, or
// else the first; keeps every entry that is no song.
std::vector<LibrarySong> without_repeats(std::vector<Found> found) {
  std::map<std::string, std::size_t> kept_at;
  std::vector<bool> kept(found.size(), true);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i].same_path_key.empty()) {
      continue;
    }
    const auto [at, added] = kept_at.try_emplace(found[i].same_path_key, i);
    if (added) {
      continue;
    }
    if (found[at->second].through_link && !found[i].through_link) {
      kept[at->second] = false;
      at->second = i;
    } else {
      kept[i] = false;
    }
  }
  std::vector<LibrarySong> songs;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (kept[i]) {
      songs.push_back(std::move(found[i].song));
    }
  }
  return songs;
}

bool is_folder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string place_of_folder(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.pop_back();
  }
  std::string name = trimmed.substr(name_start(trimmed));
  if (name.empty() || name == "." || name == "..") {
    const std::string real = resolved(path).value_or("");
    name = real.substr(name_start(real));
  }
  return name;
}

Result<std::vector<LibrarySong>> find_songs(std::span<const std::string> paths) {
  return with_memory_of(kWalkStep, [&]() -> Result<std::vector<LibrarySong>> {
    const auto folders =
        static_cast<std::size_t>(std::count_if(paths.begin(), paths.end(), is_folder));
    std::vector<Found> found;
    for (const std::string& path : paths) {
      if (is_folder(path)) {
        FolderWalk(path, folders > 1 ? place_of_folder(path) : std::string(), found).walk();
      } else {
        found.push_back(named_song(path));
      }
    }
    return without_repeats(std::move(found));
  });
}

}  // namespace tilegrab
