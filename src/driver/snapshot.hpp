// snapshot.hpp - the single-frame operation: the screen after the first packs, as one PNG
#pragma once

#include <cstdint>
#include <span>

#include "decoder/decode_mode.hpp"

namespace tilegrab {

// Decodes every pack of `packs` (the first pack_number packs of the file) and writes the screen
// they produce to `output_path`. The file is created before any pack is decoded. Every failure
// ends the program.
void snapshot_frame(std::span<const std::uint8_t> packs, const char* output_path, DecodeMode mode);

}  // namespace tilegrab
