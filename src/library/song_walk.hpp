// song_walk.hpp - the songs of a library: every song below its folders, and the songs named
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tilegrab {

struct LibrarySong {
  std::string path;   // as the run reaches it: the folder as given, a slash, the path below it
  std::string below;  // the path below the folder it was found in; its name when it was named
  // What went wrong where a folder below could not be read (`path` is that folder's then);
  // empty for a song.
  std::string problem;
};

// The songs of `paths`, in their order: for a folder, every .cdg and .zip file below it (any
// case of the extension), sorted byte by byte by the path below the folder; for any other path,
// that path itself, which the song's run reads (or fails to). Names that start with a dot are
// passed over, as a shell's "*" passes them (macOS leaves "._Song.cdg" files of its own on shared
// drives). Symbolic links to folders are not followed; one to a file is a song where the file lies
// inside the same folder given, and passed over where it leads out of it. A song reached twice
// (named and found, or below two folders given) is taken once, where it is reached first. A folder
// that cannot be read is an entry with its problem, and the walk goes on; the walk fails only for
// want of memory.
Result<std::vector<LibrarySong>> find_songs(std::span<const std::string> paths);

}  // namespace tilegrab
