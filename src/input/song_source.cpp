// song_source.cpp - the packs of the song a command line names, loaded and checked
#include "input/song_source.hpp"

namespace tilegrab {

Result<PackFile> load_song(const char* path) {
  PackFile pack_file = TRY(read_pack_file(path));
  TRY(check_pack_file_length(path, pack_file.bytes.size()));
  return pack_file;
}

}  // namespace tilegrab
