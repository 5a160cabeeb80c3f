// snapshot.hpp - the single-frame operation: the screen after the first packs, as one PNG
#pragma once

#include <cstdint>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "files/durability.hpp"
#include "input/song_source.hpp"

namespace tilegrab {

// Decodes the first `count` packs of `packs`, read piece by piece as they are decoded and no
// further, and writes the screen they produce to `output_path`, which must not be the file
// `input`. The file is created before any pack is read past the first piece. With
// Durability::at_end it is flushed to the disk before this returns.
Status snapshot_frame(SongPacks& packs, std::uint64_t count, const char* output_path,
                      const FileIdentity& input, DecodeMode mode, Durability durability);

}  // namespace tilegrab
