// video_check.cpp - whether a song's video is still the one its song, sound and settings make
#include "library/video_check.hpp"

#include <sys/stat.h>

#include <array>
#include <utility>
#include <vector>

#include "input/sound_beside.hpp"
#include "library/file_facts.hpp"
#include "library/record_attribute.hpp"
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

// How the file at a path compares with the one a record describes.
enum class Sameness : std::uint8_t {
  differs,
  same_stamp,
  same_bytes,  // another stamp, but the same size and digest: the record's stamp is renewed
};

// Whether the file at `path` is the one `recorded` describes: the same stamp, or else the same
// size and the same digest of its bytes, the new stamp then put in `recorded`.
Sameness same_file(const std::string& path, FileFacts& recorded) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return Sameness::differs;
  }
  const FileStamp stamp = stamp_of(status);
  if (stamp == recorded.stamp) {
    return Sameness::same_stamp;
  }
  if (stamp.bytes != recorded.stamp.bytes) {
    return Sameness::differs;
  }
  const Result<std::optional<FileFacts>> facts = file_facts(path, kCheckStep);
  if (!facts || !*facts || (*facts)->digest != recorded.digest) {
    return Sameness::differs;
  }
  recorded.stamp = (*facts)->stamp;
  return Sameness::same_bytes;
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
  std::optional<VideoRecord> record = read_record_attribute(video, status);
  if (!record) {
    const std::optional<std::string> tag = read_record_tag(video);
    record = tag ? read_record_text(*tag) : std::nullopt;
  }
  if (!record) {
    check.state = VideoState::no_record;
    return check;
  }
  Sameness song_sameness = Sameness::same_stamp;
  Sameness sound_sameness = Sameness::same_stamp;
  if (record->settings != request_.settings ||
      (request_.no_audio && record->sound != RecordedSound::none)) {
    check.state = VideoState::other_settings;
  } else if (song_sameness = same_file(song.path, record->song);
             song_sameness == Sameness::differs) {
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
      sound_sameness = same_file(*beside, record->sound_file);
      check.state =
          sound_sameness == Sameness::differs ? VideoState::sound_changed : VideoState::up_to_date;
    }
  }
  // The files are as they were under other stamps: the next run need not read them again.
  if (check.state == VideoState::up_to_date && !request_.dry_run &&
      (song_sameness == Sameness::same_bytes || sound_sameness == Sameness::same_bytes)) {
    (void)write_record_attribute(video, status, *record);
  }
  return check;
}

}  // namespace tilegrab
