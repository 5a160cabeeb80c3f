// song_members.hpp - which members of a zip are the song: its one .cdg, and its sound
//
// An MP3+G pair is zipped as "Song.cdg" beside "Song.mp3", at the top or in a folder, the
// extensions in any case. Folders, and the AppleDouble files that macOS adds ("__MACOSX/",
// "._Song.cdg"), are no member of a song. The sound is chosen by the rule of sound_rule.hpp.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "common/result.hpp"
#include "input/zip_archive.hpp"

namespace tilegrab {

// A failure's list of names shows this many of them, then how many more there are.
inline constexpr std::size_t kListedNames = 10;

// The index in `members` of the one .cdg member. Fails, listing what the zip holds, when it holds
// none or several.
Result<std::size_t> choose_cdg_member(std::span<const ZipMember> members);

// The index in `members` of the sound of the .cdg member `cdg`, or none when the zip holds no
// sound: the first of sounds_of_song() by the names without folders; where no sound is named
// like the .cdg, the one sound of the best rank the zip holds. Fails, listing the sounds of that
// rank, when several of the same name are first (in different folders), or when none is named
// like the .cdg and several are of the best rank.
Result<std::optional<std::size_t>> choose_sound_member(std::span<const ZipMember> members,
                                                       const ZipMember& cdg);

}  // namespace tilegrab
