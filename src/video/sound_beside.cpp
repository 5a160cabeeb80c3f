// sound_beside.cpp - the song's sound found beside it: the same name, any case, a sound's extension
#include "video/sound_beside.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "common/case_fold.hpp"
#include "common/file_identity.hpp"

namespace tilegrab {
namespace {

// Finds a song's sound in two stages: names first, files second. The folder's names are split at
// their last dot, filtered by extension and base name, and sorted best first. Only then are they
// tried on disk, in that order, until one is a regular file other than the video. The form of
// sound_beside() without a list of names reads the folder and passes the list to the other form.
// No state is kept between calls.
struct SplitName {
  std::string_view base;       // before the last dot
  std::string_view extension;  // after it, as written
};

// "Song.v2.mp3" splits into "Song.v2" and "mp3". A name whose only dot comes first, such as
// ".mp3", is all base with an empty extension, so it cannot pass for a sound.
SplitName split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {name, {}};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Only `text` is folded, so `lower` must already be lower case. The sizes are compared first
// because std::equal reads as many characters of `lower` as `text` has.
bool equal_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char one, char other) {
           return (one >= 'A' && one <= 'Z' ? static_cast<char>(one - 'A' + 'a') : one) == other;
         });
}

// Where `extension` stands in kSoundExtensions, or none.
std::optional<std::size_t> sound_rank(std::string_view extension) {
  for (std::size_t rank = 0; rank < kSoundExtensions.size(); ++rank) {
    if (equal_ignoring_ascii_case(extension, kSoundExtensions[rank])) {
      return rank;
    }
  }
  return std::nullopt;
}

bool is_song_name(std::string_view name) {
  return std::any_of(kSongExtensions.begin(), kSongExtensions.end(),
                     [name](std::string_view extension) { return has_extension(name, extension); });
}

// Whether a song of `names` is named `base` exactly, with a song's extension.
bool has_song_named(std::span<const std::string> names, std::string_view base) {
  return std::any_of(names.begin(), names.end(), [base](const std::string& name) {
    return is_song_name(name) && split_name(name).base == base;
  });
}

// Sorts exact matches first, as false orders before true, then by rank. The name settles ties, so
// "Song.MP3" precedes "Song.mp3" ('M' is the smaller byte) whatever order the folder lists them
// in. `name` is a view and must not outlive the list it came from.
struct Candidate {
  bool differs_in_case;
  std::size_t rank;
  std::string_view name;

  bool operator<(const Candidate& other) const {
    return std::tie(differs_in_case, rank, name) <
           std::tie(other.differs_in_case, other.rank, other.name);
  }
};

struct CloseFolder {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

}  // namespace

// Gives 4 for "lib/Song.cdg" and 0 for a path without a slash.
std::size_t name_start(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool has_extension(std::string_view name, std::string_view extension) {
  const SplitName split = split_name(name);
  return !split.base.empty() && equal_ignoring_ascii_case(split.extension, extension);
}

std::vector<std::string> sound_names_beside(std::string_view song_name,
                                            std::span<const std::string> names) {
  const std::string_view song_base = split_name(song_name).base;
  const std::string folded_song_base = fold_case(song_base);
  std::vector<Candidate> candidates;
  for (const std::string& name : names) {
    const SplitName split = split_name(name);
    const std::optional<std::size_t> rank = sound_rank(split.extension);
    if (!rank || split.base.size() == 0) {
      continue;
    }
    if (split.base == song_base) {
      // The scan of all names in has_song_named() comes last, so it runs only for a sound that
      // already matches but for case.
      candidates.push_back({false, *rank, name});
    } else if (fold_case(split.base) == folded_song_base && !has_song_named(names, split.base)) {
      candidates.push_back({true, *rank, name});
    }
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::string> ordered;
  ordered.reserve(candidates.size());
  for (const Candidate& candidate : candidates) {
    ordered.emplace_back(candidate.name);
  }
  return ordered;
}

std::optional<std::string> sound_beside(const std::string& song_path,
                                        std::span<const std::string> folder_names,
                                        const std::string& video_path) {
  struct stat video {};
  // A video that does not exist yet cannot be one of the candidates, so the identity test is then
  // skipped.
  const bool video_exists = ::stat(video_path.c_str(), &video) == 0;
  const std::size_t start = name_start(song_path);
  const std::string_view song_name = std::string_view(song_path).substr(start);
  for (const std::string& name : sound_names_beside(song_name, folder_names)) {
    std::string path = song_path.substr(0, start) + name;
    struct stat status {};
    // Identities are compared rather than paths, so a link to the video is recognised too. A
    // candidate that fails is passed over and the next best is tried.
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        !(video_exists && identity_of(status) == identity_of(video))) {
      return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> sound_beside(const std::string& song_path,
                                        const std::string& video_path) {
  const std::size_t start = name_start(song_path);
  // A bare "Song.cdg" has no folder part, and opendir needs a name, hence ".".
  const std::string folder = start == 0 ? std::string(".") : song_path.substr(0, start);
  const std::optional<std::vector<std::string>> names = folder_names(folder);
  if (!names) {
    return std::nullopt;
  }
  return sound_beside(song_path, *names, video_path);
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
      // Copied at once, since the next readdir may overwrite the entry.
      names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace tilegrab
