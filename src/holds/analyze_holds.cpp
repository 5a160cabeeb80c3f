// analyze_holds.cpp - one pass that divides the packs into holds and writes the long ones
#include "holds/analyze_holds.hpp"

#include <memory>

#include "common/out_of_memory.hpp"
#include "decoder/decode_pass.hpp"
#include "holds/held_frame_pipeline.hpp"
#include "holds/hold_counter.hpp"

namespace tilegrab {
namespace {

// Counts the holds only: nothing is copied, rendered or written.
Histogram count_holds(std::span<const std::uint8_t> packs, DecodeMode mode) {
  HoldCounter holds;
  DecodePass live(mode);
  const std::size_t count = pack_count(packs);
  // Every pack between two changes belongs to the hold, so a hold's length is the distance
  // between the packs that bound it.
  std::size_t hold_start = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (live.apply(pack_at(packs, index))) {
      holds.count(index - hold_start);
      hold_start = index + 1;
    }
  }
  holds.count(count - hold_start);  // the final hold, which runs to the end of the file
  return holds.histogram();
}

// Counts the holds and hands the frame of every hold that reaches min_held_packs and is ended by
// a pack that changes the screen to the pipeline, which renders, compares, encodes and writes it.
//
// A hold's frame is the screen as it stood when the hold began. No pack inside a hold changes
// anything the renderer reads, so the live state still shows that screen for as long as the
// hold lasts. The state is therefore copied only when a hold reaches min_held_packs packs (at
// its start for a threshold of 0), not at every hold start: most holds are far shorter than the
// threshold and never need a copy.
Result<Histogram> count_and_write_holds(const HeldFrameOutput& output,
                                        std::span<const std::uint8_t> packs, DecodeMode mode) {
  Result<std::unique_ptr<HeldFramePipeline>> started = HeldFramePipeline::start(output, mode);
  if (!started) {
    return failed(started.error());
  }
  HeldFramePipeline& frames = **started;
  HoldCounter holds;
  DecodePass live(mode);
  bool holding_copy = false;
  const std::size_t count = pack_count(packs);
  std::uint64_t hold_start = 0;
  std::uint64_t hold_length = 0;
  for (std::size_t index = 0; index < count; ++index) {
    if (hold_length == output.min_held_packs && !holding_copy) {
      if (Status kept = frames.keep(live.state()); !kept) {
        return failed(kept.error());
      }
      holding_copy = true;
    }
    if (!live.apply(pack_at(packs, index))) {
      ++hold_length;
      continue;
    }
    holds.count(hold_length);
    if (holding_copy) {
      if (Status submitted = frames.submit(hold_start, hold_length); !submitted) {
        return failed(submitted.error());
      }
      holding_copy = false;
    }
    hold_start = index + 1;
    hold_length = 0;
  }
  holds.count(hold_length);  // the final hold: counted, never written
  if (Status finished = frames.finish(); !finished) {
    return failed(finished.error());
  }
  return holds.histogram();
}

}  // namespace

Result<Histogram> analyze_holds(const std::optional<HeldFrameOutput>& held_frames,
                                std::span<const std::uint8_t> packs, DecodeMode mode) {
  return with_memory_of("analyze holds", [&]() -> Result<Histogram> {
    if (held_frames) {
      return count_and_write_holds(*held_frames, packs, mode);
    }
    return count_holds(packs, mode);
  });
}

}  // namespace tilegrab
