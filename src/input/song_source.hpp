// song_source.hpp - the packs of the song a command line names, loaded and checked
//
// Both programs start a song here. Today a song is one .cdg file; a container that holds a song
// among other files comes in at this one place, and the operations still get their packs and the
// identity of the file they came from.
#pragma once

#include "common/result.hpp"
#include "input/pack_file.hpp"

namespace tilegrab {

// The whole song at `path` (raw bytes, as given), checked to hold whole packets: read_pack_file,
// then check_pack_file_length, with their failures.
Result<PackFile> load_song(const char* path);

}  // namespace tilegrab
