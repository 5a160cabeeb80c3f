// song_holds.hpp - a song's holds, the runs of packs that leave its screen unchanged, for the page
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "decoder/decode_mode.hpp"

namespace tilegrab {

// Each hold of the song's `packs` in `mode`, in order, as the pair (first pack, packs it lasts):
// the holds that tilegrab's histogram counts, the final one included, which runs to the end and
// may last no pack.
std::vector<std::uint32_t> song_holds(std::span<const std::uint8_t> packs, DecodeMode mode);

}  // namespace tilegrab
