// library_plan.cpp - what a folder run does with each song: its video, and whether it is made
#include "library/library_plan.hpp"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <utility>

#include "common/out_of_memory.hpp"
#include "common/quoted_path.hpp"
#include "input/song_length.hpp"
#include "input/sound_beside.hpp"
#include "input/sound_change.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tilegrab {
namespace {

constexpr StepName kPlanStep = "plan library's videos";
// The seed of the shards' hash: fixed, so that every machine and every version splits alike.
constexpr XXH64_hash_t kShardSeed = 0;

// `name` without its extension; a name that starts with its only dot is all base.
std::string_view base_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The name of `song` with the mark of the sound's change and `extension` in place of its own:
// "Song [key +2].mp4" (sound_change_name_mark).
std::string video_name(std::string_view song_name, const LibraryRequest& request) {
  return std::string(base_of(song_name)) + sound_change_name_mark(request.sound_change) + "." +
         request.extension;
}

std::string video_path(const LibraryRequest& request, const LibrarySong& song) {
  if (!request.out_dir) {
    const std::size_t start = name_start(song.path);
    return song.path.substr(0, start) + video_name(song.path.substr(start), request);
  }
  std::string path = *request.out_dir;
  const auto add_folder = [&path](std::string_view folder) {
    if (!path.empty() && path.back() != '/') {
      path += '/';
    }
    path += folder;
  };
  if (!song.place.empty()) {
    add_folder(song.place);
  }
  const std::size_t start = name_start(song.below);
  add_folder(song.below.substr(0, start));
  return path + video_name(song.below.substr(start), request);
}

// A folder, or a link to one, at a video's name takes no video, and is no song's run to start.
bool is_folder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_zip(const LibrarySong& song) {
  return has_extension(song.path.substr(name_start(song.path)), "zip");
}

// The song of `songs` (at `indexes`, all of one video) that makes it: the first of the form
// `prefer` asks for, or the first.
std::size_t maker_among(const std::vector<PlannedSong>& songs,
                        const std::vector<std::size_t>& indexes, PreferredForm prefer) {
  for (const std::size_t index : indexes) {
    if (is_zip(songs[index].song) == (prefer == PreferredForm::zip)) {
      return index;
    }
  }
  return indexes.front();
}

std::string form_word(PreferredForm prefer) {
  return prefer == PreferredForm::zip ? "zip" : "pair";
}

// Marks every song of one video but its maker: a duplicate where it is of the other form, and
// refused where it is of the same.
void mark_others(std::vector<PlannedSong>& songs, const std::vector<std::size_t>& indexes,
                 std::size_t maker, PreferredForm prefer) {
  for (const std::size_t index : indexes) {
    PlannedSong& song = songs[index];
    if (index == maker) {
      continue;
    }
    if (is_zip(song.song) != is_zip(songs[maker].song)) {
      song.action = PlannedAction::duplicate;
      song.reason = "a duplicate of " + quoted_path(songs[maker].song.path) + ", which --prefer " +
                    form_word(prefer) + " takes";
    } else {
      song.action = PlannedAction::refuse;
      song.reason = "its video " + quoted_path(song.video) + " is that of " +
                    quoted_path(songs[maker].song.path) + " too";
    }
    song.video.clear();
  }
}

}  // namespace

std::uint32_t song_shard(std::string_view below, std::uint32_t count) {
  const std::size_t start = name_start(below);
  const std::string key =
      std::string(below.substr(0, start)) + std::string(base_of(below.substr(start)));
  return static_cast<std::uint32_t>(XXH64(key.data(), key.size(), kShardSeed) % count) + 1;
}

Result<LibraryPlan> plan_library(const LibraryRequest& request, std::vector<LibrarySong> found) {
  return with_memory_of(kPlanStep, [&]() -> Result<LibraryPlan> {
    LibraryPlan plan;
    plan.songs.reserve(found.size());
    std::map<std::string, std::vector<std::size_t>> songs_of_video;
    for (LibrarySong& song : found) {
      if (request.shard && song_shard(song.below, request.shard->count) != request.shard->index) {
        ++plan.in_other_shards;
        continue;
      }
      PlannedSong entry{std::move(song), {}, PlannedAction::make, VideoState::missing, {}, {}, 0};
      if (entry.song.kind == FoundKind::unreadable) {
        entry.action = PlannedAction::refuse;
        entry.reason = entry.song.problem;
      } else if (entry.song.kind == FoundKind::not_followed) {
        entry.action = PlannedAction::not_followed;
        entry.reason = entry.song.problem;
      } else {
        entry.video = video_path(request, entry.song);
        songs_of_video[entry.video].push_back(plan.songs.size());
      }
      plan.songs.push_back(std::move(entry));
    }
    VideoChecker checker(request);
    for (const auto& [video, indexes] : songs_of_video) {
      const std::size_t maker = maker_among(plan.songs, indexes, request.prefer);
      mark_others(plan.songs, indexes, maker, request.prefer);
      PlannedSong& song = plan.songs[maker];
      if (is_folder(video)) {
        song.action = PlannedAction::refuse;
        song.reason = "its video " + quoted_path(video) + " is a folder";
        continue;
      }
      const VideoCheck check = checker.check(song.song, video);
      song.state = check.state;
      song.sound = check.sound;
      if (check.state == VideoState::up_to_date) {
        song.action = PlannedAction::skip;
      } else {
        song.packs = song_length_in_packs(song.song.path.c_str()).value_or(0);
      }
    }
    return plan;
  });
}

}  // namespace tilegrab
