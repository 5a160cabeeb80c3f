// video_check.cpp - whether a song's video is still the one its song, sound and settings make
#include "library/video_check.hpp"

#include <sys/stat.h>

#include <array>
#include <utility>
#include <vector>

#include "input/sound_beside.hpp"
#include "library/file_facts.hpp"
#include "library/record_tag.hpp"
#include "library/video_record.hpp"

namespace tilegrab {
namespace {

constexpr StepName kCheckStep = "check video's record";

constexpr std::array<std::string_view, 9> kStateWords{
    "up to date",
    "no video yet",
    "its video has no record of what it was made from",
    "its video was made with other settings",
    "the song has changed",
    "its sound has changed",
    "a sound was added",
    "its sound is gone",
    "--force",
};

// Whether the file at `path` is the one `recorded` describes: the same stamp, or else the same
// size and the same digest of its bytes.
bool same_file(const std::string& path, const FileFacts& recorded) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  const FileStamp stamp = stamp_of(status);
  if (stamp == recorded.stamp) {
    return true;
  }
  if (stamp.bytes != recorded.stamp.bytes) {
    return false;
  }
  const Result<std::optional<FileFacts>> facts = file_facts(path, kCheckStep);
  return facts && *facts && (*facts)->digest == recorded.digest;
}

bool is_zip(const LibrarySong& song) {
  return has_extension(song.path.substr(name_start(song.path)), "zip");
}

}  // namespace

std::string_view video_state_words(VideoState state) {
  return kStateWords[static_cast<std::size_t>(state)];
}

const SoundIndex& VideoChecker::sounds_of_folder(const std::string& song_path) {
  const std::string folder = folder_of(song_path);
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    found =
        folders_
            .emplace(folder, SoundIndex(folder_names(folder).value_or(std::vector<std::string>{})))
            .first;
  }
  return found->second;
}

VideoCheck VideoChecker::check(const LibrarySong& song, const std::string& video) {
  VideoCheck check;
  std::optional<std::string> beside;
  if (!request_.no_audio) {
    beside = sound_beside(song.path, sounds_of_folder(song.path), video);
  }
  using Kind = PlannedSound::Kind;
  const Kind beside_kind = beside ? Kind::file : Kind::none;
  check.sound = {is_zip(song) ? Kind::zip_or_file : beside_kind, beside.value_or("")};
  struct stat status {};
  if (::stat(video.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    check.state = VideoState::missing;
    return check;
  }
  if (request_.force) {
    check.state = VideoState::forced;
    return check;
  }
  const std::optional<std::string> tag = read_record_tag(video);
  const std::optional<VideoRecord> record = tag ? read_record_text(*tag) : std::nullopt;
  if (!record) {
    check.state = VideoState::no_record;
  } else if (record->settings != request_.settings ||
             (request_.no_audio && record->sound != RecordedSound::none)) {
    check.state = VideoState::other_settings;
  } else if (!same_file(song.path, record->song)) {
    check.state = VideoState::song_changed;
  } else if (record->sound == RecordedSound::in_zip && !request_.no_audio) {
    // The zip is as it was, so its sound is too.
    check.sound = {Kind::in_zip, {}};
    check.state = VideoState::up_to_date;
  } else {
    check.sound = {beside_kind, beside.value_or("")};
    if (record->sound == RecordedSound::in_zip ||
        (record->sound == RecordedSound::file && !beside)) {
      check.state = VideoState::sound_gone;
    } else if (record->sound == RecordedSound::none) {
      check.state = beside ? VideoState::sound_added : VideoState::up_to_date;
    } else {
      check.state = same_file(*beside, record->sound_file) ? VideoState::up_to_date
                                                           : VideoState::sound_changed;
    }
  }
  return check;
}

}  // namespace tilegrab
