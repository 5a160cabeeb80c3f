// sound_rule.hpp - which sound is a song's, by names alone: the one rule of both programs
//
// Karaoke libraries come as pairs, Song.mp3 beside Song.cdg, mostly from Windows, where a name
// matches in any case: a library that plays there may hold "song.MP3" beside "Song.cdg". So the
// names are compared as Windows compares them, but a name that matches exactly goes first, and a
// sound whose name differs in case is left to the song it matches exactly when the names hold one
// ("song.mp3" beside both "Song.cdg" and "song.cdg" is the sound of "song.cdg" alone). A zip
// holds one song, so there a sound of another name is the song's when nothing else can be.
//
// The rule looks at names only, never at files: the folder run, the song's own run and the web
// player, which has no file system, all decide by it. sound_beside.hpp lists a folder for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tilegrab {

// The extensions of sound files, lower case, by rank: of two sounds that match a song's name
// equally well, the one whose extension comes first is taken.
inline constexpr std::array<std::string_view, 5> kSoundExtensions{"mp3", "ogg", "wav", "flac",
                                                                  "m4a"};

// The extensions of songs, lower case: a pack file, or a zip archive that holds one.
inline constexpr std::array<std::string_view, 2> kSongExtensions{"cdg", "zip"};

// How a sound's name, without its extension, matches the song's.
enum class NameMatch : std::uint8_t {
  exact,            // byte for byte
  as_windows_sees,  // equal but for case, and no other song has that name exactly
};

// A name that may be a song's sound.
struct SoundCandidate {
  std::size_t index = 0;  // in the names looked at
  NameMatch match = NameMatch::exact;
  std::size_t rank = 0;  // of its extension in kSoundExtensions

  friend bool operator==(const SoundCandidate&, const SoundCandidate&) = default;
};

// The names among `names` (file names without folders, in any order: a song's neighbours in its
// folder or its zip) that are the sound of the song named `song_name`, best first: those that
// match its name exactly, then those that match it as Windows sees names; within each by rank,
// then byte by byte. A sound's name is a base that is not empty, a dot and one of
// kSoundExtensions in any case. Nothing is matched as a pattern: "[*?" are characters like any
// other.
std::vector<SoundCandidate> sounds_of_song(std::string_view song_name,
                                           std::span<const std::string> names);

// The same rule over one set of names asked for many songs, as a folder run asks it of each
// song's folder: every name is looked at once, not once for each song, so that a folder of
// thousands of songs costs no more for each than a folder of one.
class SoundIndex {
 public:
  explicit SoundIndex(std::vector<std::string> names);

  // sounds_of_song(song_name, names()).
  std::vector<SoundCandidate> sounds_of_song(std::string_view song_name) const;

  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  // The sounds' names by their base as Windows sees it, with the rank of each.
  std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> sounds_;
  std::unordered_set<std::string> song_bases_;  // the songs' names without extension, exactly
};

// The indexes of the sounds' names among `names` whose extension ranks best of those there, in
// the order of `names`: of a zip whose sounds match its song by no name, one alone is its sound,
// and several leave it in doubt.
std::vector<std::size_t> sounds_of_best_rank(std::span<const std::string> names);

// The rank of the sound named `name`, or none where it is not a sound's name.
std::optional<std::size_t> rank_of_sound_name(std::string_view name);

// Whether `name` ends in a dot and `extension` (lower case) in any case, after a base that is
// not empty.
bool has_extension(std::string_view name, std::string_view extension);

// Whether `name` is a song's: it ends in one of kSongExtensions.
bool is_song_name(std::string_view name);

}  // namespace tilegrab
