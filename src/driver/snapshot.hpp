// snapshot.hpp - the single-frame operation: the screen after the first packs, as one PNG
#pragma once

#include <cstdint>
#include <span>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "files/durability.hpp"

namespace tilegrab {

// Decodes every pack of `packs` (the first pack_number packs of the file) and writes the screen
// they produce to `output_path`, which must not be the file `input`. The file is created before
// any pack is decoded. With Durability::at_end it is flushed to the disk before this returns.
Status snapshot_frame(std::span<const std::uint8_t> packs, const char* output_path,
                      const FileIdentity& input, DecodeMode mode, Durability durability);

}  // namespace tilegrab
