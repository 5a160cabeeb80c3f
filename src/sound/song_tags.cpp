// song_tags.cpp - the title, artist and album of the song's sound, for the video to carry
#include "sound/song_tags.hpp"

#include <array>

namespace tilegrab {
namespace {

// FFmpeg's generic names, which every muxer maps to its own (MP4's ©nam, ©ART, ©alb).
constexpr std::array<const char*, 3> kCarriedKeys{"title", "artist", "album"};

}  // namespace

SongTags song_tags(const AVFormatContext& input, const AVStream& stream) {
  SongTags tags;
  for (const char* key : kCarriedKeys) {
    const AVDictionaryEntry* entry = av_dict_get(input.metadata, key, nullptr, 0);
    if (entry == nullptr) {
      entry = av_dict_get(stream.metadata, key, nullptr, 0);
    }
    if (entry != nullptr && entry->value[0] != '\0') {
      tags.entries.emplace_back(key, entry->value);
    }
  }
  return tags;
}

}  // namespace tilegrab
