// analyze_holds.cpp - one pass that divides the packs into holds, counts them and writes the
// long ones
#include "holds/analyze_holds.hpp"

#include <memory>
#include <utility>

#include "common/out_of_memory.hpp"
#include "holds/held_frame_stages.hpp"
#include "holds/hold_counter.hpp"
#include "holds/hold_pass.hpp"

namespace tilegrab {
namespace {

// Counts every hold by its length; sees no screen and copies nothing.
class HistogramSink {
 public:
  Status reached(const DisplayState&, std::uint64_t) { return {}; }
  Status ended(const Hold& hold) {
    holds_.count(hold.length);
    return {};
  }
  Status finished(const Hold& hold, const DisplayState&) { return ended(hold); }

  Histogram histogram() const { return holds_.histogram(); }

 private:
  HoldCounter holds_;
};

// Counts every hold, and hands the screen of every hold that reaches min_held_packs and is ended
// by a change to the held-frame stages, which render, compare, encode and write it. The state is
// copied when the hold reaches the threshold, not at every hold start: most holds are far
// shorter and never need a copy. The final hold is never written.
class HeldFrameSink {
 public:
  explicit HeldFrameSink(HeldFrameStages& frames) : frames_(frames) {}

  Status reached(const DisplayState& screen, std::uint64_t) { return frames_.keep(screen); }
  Status ended(const Hold& hold) {
    counted_.ended(hold);
    return hold.reached ? frames_.submit(hold.start, hold.length) : Status{};
  }
  Status finished(const Hold& hold, const DisplayState& screen) {
    return counted_.finished(hold, screen);
  }

  Histogram histogram() const { return counted_.histogram(); }

 private:
  HeldFrameStages& frames_;
  HistogramSink counted_;
};

Result<Histogram> count_and_write_holds(const HeldFrameOutput& output,
                                        const HeldFrameResources& resources,
                                        const NextPackPiece& next_piece, std::uint64_t count,
                                        DecodeMode mode) {
  const std::unique_ptr<HeldFrameStages> made = TRY(HeldFrameStages::make(output, resources, mode));
  HeldFrameStages& frames = *made;
  HeldFrameSink sink(frames);
  // A failure in the pass itself still lets every frame submitted before it be written first.
  TRY(frames.run(
      [&] { return run_hold_pass(next_piece, count, mode, output.min_held_packs, sink); }));
  TRY(frames.finish());
  return sink.histogram();
}

}  // namespace

Result<Histogram> analyze_holds(const std::optional<HeldFrameOutput>& held_frames,
                                const NextPackPiece& next_piece, std::uint64_t count,
                                DecodeMode mode, const HeldFrameResources& resources) {
  return with_memory_of("analyze holds", [&]() -> Result<Histogram> {
    if (held_frames) {
      return count_and_write_holds(*held_frames, resources, next_piece, count, mode);
    }
    HistogramSink sink;
    TRY(run_hold_pass(next_piece, count, mode, std::nullopt, sink));
    return sink.histogram();
  });
}

Result<Histogram> analyze_holds(const std::optional<HeldFrameOutput>& held_frames,
                                std::span<const std::uint8_t> packs, DecodeMode mode,
                                const HeldFrameResources& resources) {
  // The whole as one piece.
  bool given = false;
  const NextPackPiece whole = [&]() -> Result<std::span<const std::uint8_t>> {
    return std::exchange(given, true) ? std::span<const std::uint8_t>() : packs;
  };
  return analyze_holds(held_frames, whole, pack_count(packs), mode, resources);
}

}  // namespace tilegrab
