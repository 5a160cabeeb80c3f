// song_walk.hpp - the songs of a library: every song below its folders, and the songs named
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tilegrab {

// What a path found is.
enum class FoundKind : std::uint8_t {
  song,
  // A folder below that could not be read, or a link with a song's name that leads nowhere:
  // `problem` says which. The run fails for it.
  unreadable,
  // A symbolic link that leads out of the folder given, or back into a folder that holds it
  // (a loop), or through a loop of links: `problem` says which. It is reported and passed over;
  // the run does not fail for it.
  not_followed,
};

struct LibrarySong {
  std::string path;   // as the run reaches it: the folder as given, a slash, the path below it
  std::string below;  // the path below the folder it was found in; its name when it was named
  // The folder under --out-dir that the videos of the folder it was found in go into: that
  // folder's own name where several folders are given, empty otherwise and for songs named.
  std::string place;
  FoundKind kind = FoundKind::song;
  std::string problem;  // of a path that is no song
};

// The songs of `paths`, in their order: for a folder, every .cdg and .zip file below it (any
// case of the extension), sorted byte by byte by the path below the folder; for any other path,
// that path itself, which the song's run reads (or fails to). Names that start with a dot are
// passed over, as a shell's "*" passes them (macOS leaves "._Song.cdg" files of its own on shared
// drives). Every path is a song of its own, a hard link or a symbolic link to another song's file
// too: each gets its video, where the link lies, with the sound beside the link. Symbolic links
// are followed, to songs and to folders, where they lead to a place inside the folder given and
// into no folder that holds them; others are entries not followed. A song reached twice (named
// and found, below two folders given, or through a link to a folder) is taken once, where it is
// reached first other than through a link. A folder that cannot be read is an unreadable entry,
// and the walk goes on; the walk fails only for want of memory.
Result<std::vector<LibrarySong>> find_songs(std::span<const std::string> paths);

// The name a folder given on the command line has under --out-dir: its last component, or, for
// ".", ".." and the like, that of the folder it is.
std::string place_of_folder(const std::string& path);

}  // namespace tilegrab
