// analyze_holds.hpp - one pass that divides the packs into holds and writes the long ones
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "holds/histogram.hpp"

namespace tilegrab {

// The settings of held-frame extraction.
struct HeldFrameOutput {
  std::string out_base;  // a path as raw bytes, exactly as given on the command line
  std::uint64_t min_held_packs = 0;
  FileIdentity input;  // the pack file, which no frame's file may replace
  // The threads that render, encode and write frames, the calling one included.
  std::size_t threads = 1;
};

// Decodes every pack once, counts every hold by its length and, with `held_frames`, writes each
// screen held for at least min_held_packs packs (unless it repeats the last written frame), with
// one line per such hold on standard error. `packs` holds a whole number of packs. The first
// failure to name, create or write a frame's file, or to write standard error, ends the pass.
Result<Histogram> analyze_holds(const std::optional<HeldFrameOutput>& held_frames,
                                std::span<const std::uint8_t> packs, DecodeMode mode);

}  // namespace tilegrab
