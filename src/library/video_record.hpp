// video_record.hpp - what a video was made from, as the video itself records it
//
// Every video that tilegrab-video makes carries this record as a tag of its container, so that a
// folder run knows, whatever the files' times say, whether the video is still the one its song,
// its sound and the command line's settings would make. It is one line of JSON, which ffprobe
// shows (`ffprobe -show_entries format_tags=description video.mp4`), of numbers and of text that
// this program writes itself: the files' sizes and digests, never their paths, times or inodes,
// so that the same song and sound give the same video, byte for byte, wherever they lie. The
// stamps that let a rerun skip reading a file go in the video's attribute
// (record_attribute.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/file_facts.hpp"

namespace tilegrab {

// The tag the record goes in, by FFmpeg's names of the containers' tags: MP4 and Matroska
// write a description (MP4's "desc" item, Matroska's DESCRIPTION); FFmpeg's QuickTime writer
// writes none, but keywords (its "\xa9key" item).
inline constexpr char kRecordTag[] = "description";
inline constexpr char kQuickTimeRecordTag[] = "keywords";

// Where the video's sound came from.
enum class RecordedSound : std::uint8_t {
  none,    // a video without sound
  in_zip,  // the zipped song's own: the zip's digest covers it
  file,    // a file of its own, beside the song or named
};

// The files' facts are their digests and stamps; the text holds of the stamps the sizes alone.
struct VideoRecord {
  std::string made_by;   // "tilegrab-video 0.6.0": told, never compared
  std::string settings;  // the settings' one text (video_settings_text), compared as it is
  FileFacts song;
  RecordedSound sound = RecordedSound::none;
  FileFacts sound_file;  // of RecordedSound::file

  friend bool operator==(const VideoRecord&, const VideoRecord&) = default;
};

// The record as its one line of JSON.
std::string record_text(const VideoRecord& record);

// The record that `text` holds, as record_text() writes it, its stamps the sizes alone; none for
// any other text (a video of another program, or of a version whose record is of another form).
std::optional<VideoRecord> read_record_text(std::string_view text);

}  // namespace tilegrab
