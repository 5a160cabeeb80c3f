// song_check.hpp - whether a file the page was given is a CD+G song, and if not, what it is
#pragma once

#include <cstdint>
#include <span>

#include "common/result.hpp"

namespace tilegrab {

// Fails where `bytes` cannot be a song's packs, with the reason as a sentence about "the file"
// that the page shows after its name: a file that plainly is of another kind by its first bytes
// (input/file_kind, as both programs tell them), an empty file, or a length that is not a whole
// number of 96-byte packets.
Status check_song_bytes(std::span<const std::uint8_t> bytes);

}  // namespace tilegrab
