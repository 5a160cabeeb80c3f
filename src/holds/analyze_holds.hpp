// analyze_holds.hpp - one pass that divides the packs into holds, counts them and writes the
// long ones
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "holds/held_frame_output.hpp"
#include "holds/histogram.hpp"
#include "holds/hold_pass.hpp"

namespace tilegrab {

// Decodes every pack once, counts every hold by its length and, with `held_frames`, writes each
// screen held for at least min_held_packs packs (unless it repeats the last written frame), with
// one line per such hold on standard error; the final hold is counted, never written. `packs`
// holds a whole number of packs. The first failure to name, create or write a frame's file, or
// to write standard error, ends the pass.
Result<Histogram> analyze_holds(const std::optional<HeldFrameOutput>& held_frames,
                                std::span<const std::uint8_t> packs, DecodeMode mode,
                                const HeldFrameResources& resources = {});

// The same over the `count` packs that `next_piece` gives piece by piece as they are read; a
// failure to read one ends the pass as a failure to write does.
Result<Histogram> analyze_holds(const std::optional<HeldFrameOutput>& held_frames,
                                const NextPackPiece& next_piece, std::uint64_t count,
                                DecodeMode mode, const HeldFrameResources& resources = {});

}  // namespace tilegrab
