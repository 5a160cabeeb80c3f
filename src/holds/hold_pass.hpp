// hold_pass.hpp - the one pass that divides a file's packs into holds and tells a sink of each
//
// A hold is a run of packs that leave the screen unchanged. A pack that changes the screen
// belongs to no hold: it ends the hold before it, and the next hold begins with the pack after
// it. The last hold, the final one, runs to the end of the file and may be 0 packs long; it is
// never ended by a change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "common/interrupt_signals.hpp"
#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "decoder/decode_pass.hpp"
#include "decoder/display_state.hpp"
#include "decoder/pack.hpp"

namespace tilegrab {

struct Hold {
  std::uint64_t start = 0;   // the index of its first pack
  std::uint64_t length = 0;  // how many packs it lasts
  // Whether it lasted the pass's threshold while packs followed, so that the sink was shown its
  // screen.
  bool reached = false;
};

// A sink takes, in pack order and each call returning a Status (the first failure ends the pass):
//   reached(screen, start)  the hold that began at pack `start` has lasted the threshold, and
//                           more packs follow; `screen` shows the hold and is valid during the
//                           call only. Once per hold at most.
//   ended(hold)             a pack that changes the screen has ended `hold`.
//   finished(hold, screen)  the file is over: `hold` is the final hold and `screen` its screen.
// Without a threshold no hold is ever reached, and nothing of the screen is read but by finished.
//
// The pass is given the file's packs in pieces, in order, as they are read: a hold may span
// pieces, and the sink is told the same whatever the pieces' sizes.
template <typename Sink>
class HoldPass {
 public:
  HoldPass(DecodeMode mode, std::optional<std::uint64_t> threshold, Sink& sink)
      : live_(mode), threshold_(threshold), sink_(sink) {}

  // The next packs of the file, whole packs, following those given before.
  Status feed(std::span<const std::uint8_t> packs) {
    const std::size_t count = pack_count(packs);
    for (std::size_t offset = 0; offset < count; ++offset, ++index_) {
      if (index_ % kPacksBetweenSignalLooks == 0) {
        TRY(check_interrupted());
      }
      // No pack inside a hold changes what the renderer reads, so the live state shows the
      // hold's screen for as long as it lasts: it is shown to the sink once, not at every hold
      // start.
      if (!hold_.reached && hold_.length == threshold_) {
        TRY(sink_.reached(live_.state(), hold_.start));
        hold_.reached = true;
      }
      if (!live_.apply(pack_at(packs, offset))) {
        ++hold_.length;
        continue;
      }
      TRY(sink_.ended(hold_));
      hold_ = Hold{.start = index_ + 1};
    }
    return {};
  }

  // The file is over: tells the sink of the final hold.
  Status finish() { return sink_.finished(hold_, live_.state()); }

  // How many packs the pass has been given.
  std::uint64_t packs_seen() const { return index_; }

 private:
  DecodePass live_;
  std::optional<std::uint64_t> threshold_;
  Sink& sink_;
  Hold hold_;
  std::uint64_t index_ = 0;
};

// The pass over a file's packs held whole.
template <typename Sink>
Status run_hold_pass(std::span<const std::uint8_t> packs, DecodeMode mode,
                     std::optional<std::uint64_t> threshold, Sink& sink) {
  HoldPass<Sink> pass(mode, threshold, sink);
  TRY(pass.feed(packs));
  return pass.finish();
}

// A file's packs given piece by piece as they are read: each call gives the next whole packs, an
// empty span once all are given, or the failure to read them.
using NextPackPiece = std::function<Result<std::span<const std::uint8_t>>()>;

// The pass over every piece `next_piece` gives, which must be `count` packs in all (the count
// checked before the first was read).
template <typename Sink>
Status run_hold_pass(const NextPackPiece& next_piece, std::uint64_t count, DecodeMode mode,
                     std::optional<std::uint64_t> threshold, Sink& sink) {
  HoldPass<Sink> pass(mode, threshold, sink);
  while (true) {
    const std::span<const std::uint8_t> piece = TRY(next_piece());
    if (piece.empty()) {
      break;
    }
    TRY(pass.feed(piece));
  }
  if (pass.packs_seen() != count) {
    return failed(Failure::inequality("packs read == packs checked", pass.packs_seen(), count));
  }
  return pass.finish();
}

}  // namespace tilegrab
