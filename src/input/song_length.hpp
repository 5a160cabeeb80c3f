// song_length.hpp - how many packs a song holds, told from its size without reading its packs
#pragma once

#include <cstdint>
#include <optional>

namespace tilegrab {

// The packs of the song at `path`: a .cdg file's size in packs, or for a zip archive (known by its
// first bytes) the size its one .cdg member states. None where the file cannot be read or the zip
// holds no one .cdg: the song's own run says why. A zip's directory is read, no member unpacked.
std::optional<std::uint64_t> song_length_in_packs(const char* path);

}  // namespace tilegrab
