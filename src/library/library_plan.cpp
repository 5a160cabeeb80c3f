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

namespace tilegrab {
namespace {

constexpr StepName kPlanStep = "plan library's videos";

// The name of `song` with `extension` in place of its own.
std::string video_name(std::string_view song_name, std::string_view extension) {
  const std::size_t dot = song_name.rfind('.');
  const std::string_view base =
      dot == std::string_view::npos || dot == 0 ? song_name : song_name.substr(0, dot);
  return std::string(base) + "." + std::string(extension);
}

std::string video_path(const LibraryRequest& request, const LibrarySong& song) {
  if (!request.out_dir) {
    const std::size_t start = name_start(song.path);
    return song.path.substr(0, start) + video_name(song.path.substr(start), request.extension);
  }
  const std::size_t start = name_start(song.below);
  std::string path = *request.out_dir;
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  return path + song.below.substr(0, start) +
         video_name(song.below.substr(start), request.extension);
}

// A folder, or a link to one, at a video's name takes no video, and is no song's run to start.
bool is_folder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool newer(const timespec& one, const timespec& other) {
  return one.tv_sec != other.tv_sec ? one.tv_sec > other.tv_sec : one.tv_nsec > other.tv_nsec;
}

// Whether songs' videos are newer than the songs and their sounds; each folder is listed once
// for all its songs.
class UpToDateCheck {
 public:
  explicit UpToDateCheck(bool no_audio) : no_audio_(no_audio) {}

  bool up_to_date(const PlannedSong& song) {
    struct stat video {};
    struct stat input {};
    if (::stat(song.video.c_str(), &video) != 0 || !S_ISREG(video.st_mode) ||
        ::stat(song.song.path.c_str(), &input) != 0 || !newer(video.st_mtim, input.st_mtim)) {
      return false;
    }
    if (no_audio_) {
      return true;
    }
    const std::optional<std::string> sound =
        sound_beside(song.song.path, sounds_of_folder(song.song.path), song.video);
    struct stat sound_status {};
    return !sound || (::stat(sound->c_str(), &sound_status) == 0 &&
                      newer(video.st_mtim, sound_status.st_mtim));
  }

 private:
  const SoundIndex& sounds_of_folder(const std::string& song_path) {
    const std::string folder = folder_of(song_path);
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
      found = folders_
                  .emplace(folder,
                           SoundIndex(folder_names(folder).value_or(std::vector<std::string>{})))
                  .first;
    }
    return found->second;
  }

  bool no_audio_;
  std::map<std::string, SoundIndex> folders_;
};

}  // namespace

Result<std::vector<PlannedSong>> plan_library(const LibraryRequest& request,
                                              std::vector<LibrarySong> songs) {
  return with_memory_of(kPlanStep, [&]() -> Result<std::vector<PlannedSong>> {
    std::vector<PlannedSong> planned;
    planned.reserve(songs.size());
    std::map<std::string, std::string> maker_of;
    UpToDateCheck check(request.no_audio);
    for (LibrarySong& song : songs) {
      PlannedSong entry{std::move(song), {}, PlannedAction::make, {}, 0};
      if (!entry.song.problem.empty()) {
        entry.action = PlannedAction::refuse;
        entry.refusal = entry.song.problem;
      } else {
        entry.video = video_path(request, entry.song);
        auto [maker, added] = maker_of.try_emplace(entry.video, entry.song.path);
        if (!added) {
          entry.action = PlannedAction::refuse;
          entry.refusal = "its video " + quoted_path(entry.video) + " is that of " +
                          quoted_path(maker->second) + " too";
        } else if (is_folder(entry.video)) {
          entry.action = PlannedAction::refuse;
          entry.refusal = "its video " + quoted_path(entry.video) + " is a folder";
        } else if (check.up_to_date(entry)) {
          entry.action = PlannedAction::skip;
        } else {
          entry.packs = song_length_in_packs(entry.song.path.c_str()).value_or(0);
        }
      }
      planned.push_back(std::move(entry));
    }
    return planned;
  });
}

}  // namespace tilegrab
