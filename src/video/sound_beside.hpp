// sound_beside.hpp - the song's sound found beside it: the same name, any case, a sound's extension
//
// Karaoke libraries come as pairs, Song.mp3 beside Song.cdg, mostly from Windows, where a name
// matches in any case: a library that plays there may hold "song.MP3" beside "Song.cdg". So the
// names are compared as Windows compares them, but a name that matches exactly goes first, and a
// sound whose name differs in case is left to the song it matches exactly when the folder holds
// one ("song.mp3" beside both "Song.cdg" and "song.cdg" is the sound of "song.cdg" alone).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tilegrab {

// The extensions of sound files, in the order they are preferred when several lie beside a song.
inline constexpr std::array<std::string_view, 5> kSoundExtensions{"mp3", "ogg", "wav", "flac",
                                                                  "m4a"};

// The extensions of songs, in any case: a pack file, or a zip archive that holds one.
inline constexpr std::array<std::string_view, 2> kSongExtensions{"cdg", "zip"};

// The names among `names` (the entries of the song's folder, in any order) that may be the sound
// of the song named `song_name` (its last component), best first: the name of the song without
// its extension, a dot and one of kSoundExtensions in any case. Those whose name matches the
// song's exactly come first, then those that match it but for case and match no other song of
// `names` exactly; within each, by kSoundExtensions, then byte by byte. Nothing is matched as a
// pattern, so "[*?" in a name are characters like any other.
std::vector<std::string> sound_names_beside(std::string_view song_name,
                                            std::span<const std::string> names);

// The sound beside the song at `song_path` (raw bytes, as given): the first of
// sound_names_beside() in the song's folder (`folder_names`) that is a regular file, through a
// symbolic link too, and not the file at `video_path` (a video named Song.m4a is no sound of
// Song.cdg), as a path beside the song's ("lib/Song.mp3" for "lib/Song.cdg"). None when there
// is none.
std::optional<std::string> sound_beside(const std::string& song_path,
                                        std::span<const std::string> folder_names,
                                        const std::string& video_path);

// The same, listing the song's folder itself; none when it cannot be listed.
std::optional<std::string> sound_beside(const std::string& song_path,
                                        const std::string& video_path);

// The names in `folder` but "." and "..", in the order the folder gives them; none when it
// cannot be listed.
std::optional<std::vector<std::string>> folder_names(const std::string& folder);

// Where the last component of `path` starts; the part before it is the folder, with its slash.
std::size_t name_start(std::string_view path);

// Whether `name` ends in a dot and `extension` (lower case), in any case of the extension.
bool has_extension(std::string_view name, std::string_view extension);

}  // namespace tilegrab
