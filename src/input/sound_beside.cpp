// sound_beside.cpp - the song's sound found beside it in its folder, by the rule of sound_rule.hpp
#include "input/sound_beside.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <utility>

#include "common/file_identity.hpp"

namespace tilegrab {
namespace {

// Finds a song's sound among the files of its folder on disk. The folder is taken from the song's
// path and listed into plain names, SoundIndex puts those that may match in order, and stat() then
// decides which of them counts. CloseFolder closes the listing however folder_names() ends.
struct CloseFolder {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

std::size_t name_start(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // "lib/Song.cdg" gives 4 and "Song.cdg" gives 0; a path that ends in a slash gives its length,
  // so the name is empty.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string folder_of(const std::string& path) {
  const std::size_t start = name_start(path);
  return start == 0 ? std::string(".") : path.substr(0, start);
}

std::optional<std::string> sound_beside(const std::string& song_path, const SoundIndex& folder,
                                        const std::string& video_path) {
  struct stat video {};
  // A video that does not exist yet can be no candidate, so its identity is compared only where
  // stat() filled it in.
  const bool video_exists = ::stat(video_path.c_str(), &video) == 0;
  const std::size_t start = name_start(song_path);
  const std::string_view song_name = std::string_view(song_path).substr(start);
  for (const SoundCandidate& candidate : folder.sounds_of_song(song_name)) {
    // The prefix is cut from the path itself: folder_of() gives "." without a slash for a name
    // alone, which would make ".Song.mp3".
    std::string path = song_path.substr(0, start) + folder.names()[candidate.index];
    struct stat status {};
    // A candidate that is a folder or a dangling link is passed over, and the next best is tried.
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        !(video_exists && identity_of(status) == identity_of(video))) {
      return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> sound_beside(const std::string& song_path,
                                        const std::string& video_path) {
  std::optional<std::vector<std::string>> names = folder_names(folder_of(song_path));
  if (!names) {
    return std::nullopt;
  }
  return sound_beside(song_path, SoundIndex(*std::move(names)), video_path);
}

std::optional<std::vector<std::string>> folder_names(const std::string& folder) {
  const std::unique_ptr<DIR, CloseFolder> listing(::opendir(folder.c_str()));
  if (!listing) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      // Copied, since a later readdir() may overwrite the entry.
      names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace tilegrab
