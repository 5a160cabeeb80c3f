// song_members.hpp - which members of a zip are the song: its one .cdg, and its sound
//
// An MP3+G pair is zipped as "Song.cdg" beside "Song.mp3", at the top or in a folder, the
// extensions in any case. Folders, and the AppleDouble files that macOS adds ("__MACOSX/",
// "._Song.cdg"), are no member of a song.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "common/result.hpp"
#include "input/zip_archive.hpp"

namespace tilegrab {

// The extensions of the sound members, lower case, in the order in which one is taken when the
// zip holds several kinds.
inline constexpr std::string_view kSoundExtensions[] = {"mp3", "ogg", "wav", "flac", "m4a"};

// A failure's list of names shows this many of them, then how many more there are.
inline constexpr std::size_t kListedNames = 10;

// The index in `members` of the one .cdg member. Fails, listing what the zip holds, when it holds
// none or several.
Result<std::size_t> choose_cdg_member(std::span<const ZipMember> members);

// The index in `members` of the sound of the .cdg member `cdg`, or none when the zip holds no
// sound. Of the first kind of kSoundExtensions that the zip holds, its only member; of several,
// the only one whose name without folder and extension is the .cdg's, or failing that the only
// one whose name is the .cdg's but for case. Fails, listing them, when that leaves several.
Result<std::optional<std::size_t>> choose_sound_member(std::span<const ZipMember> members,
                                                       const ZipMember& cdg);

}  // namespace tilegrab
