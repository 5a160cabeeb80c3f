// song_tags.hpp - the title, artist and album of the song's sound, for the video to carry
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "av/av_handles.hpp"

namespace tilegrab {

// The tags players show for a video instead of its file name, as FFmpeg reads them from the
// sound (ID3 in an MP3, and the like), in UTF-8. Nothing else of the sound's metadata is kept:
// the video carries these and no other.
struct SongTags {
  std::vector<std::pair<std::string, std::string>>
      entries;  // key, value; keys as FFmpeg names them
};

// The tags of `input`, the file's own first and, where it has none of a key, those of its audio
// `stream` (Ogg keeps them there).
SongTags song_tags(const AVFormatContext& input, const AVStream& stream);

}  // namespace tilegrab
