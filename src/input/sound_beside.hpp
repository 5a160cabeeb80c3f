// sound_beside.hpp - the song's sound found beside it in its folder, by the rule of sound_rule.hpp
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/sound_rule.hpp"

namespace tilegrab {

// The sound beside the song at `song_path` (raw bytes, as given): the first of sounds_of_song()
// among the names of the song's folder (`folder`) that is a regular file, through a symbolic
// link too, and not the file at `video_path` (a video named Song.m4a is no sound of Song.cdg),
// as a path beside the song's ("lib/Song.mp3" for "lib/Song.cdg"). None when there is none.
std::optional<std::string> sound_beside(const std::string& song_path, const SoundIndex& folder,
                                        const std::string& video_path);

// The same, listing the song's folder itself; none when it cannot be listed.
std::optional<std::string> sound_beside(const std::string& song_path,
                                        const std::string& video_path);

// The names in `folder` but "." and "..", in the order the folder gives them; none when it
// cannot be listed.
std::optional<std::vector<std::string>> folder_names(const std::string& folder);

// Where the last component of `path` starts; the part before it is the folder, with its slash.
std::size_t name_start(std::string_view path);

// The folder of the last component of `path`, "." for a name alone, as folder_names() takes it.
std::string folder_of(const std::string& path);

}  // namespace tilegrab
