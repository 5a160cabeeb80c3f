// hold_pass.hpp - the one pass that divides a file's packs into holds and tells a sink of each
//
// A hold is a run of packs that leave the screen unchanged. A pack that changes the screen
// belongs to no hold: it ends the hold before it, and the next hold begins with the pack after
// it. The last hold, the final one, runs to the end of the file and may be 0 packs long; it is
// never ended by a change.
#pragma once

#include <cstddef>
#include <cstdint>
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
template <typename Sink>
Status run_hold_pass(std::span<const std::uint8_t> packs, DecodeMode mode,
                     std::optional<std::uint64_t> threshold, Sink& sink) {
  DecodePass live(mode);
  const std::size_t count = pack_count(packs);
  Hold hold;
  for (std::size_t index = 0; index < count; ++index) {
    if (index % kPacksBetweenSignalLooks == 0) {
      TRY(check_interrupted());
    }
    // No pack inside a hold changes what the renderer reads, so the live state shows the hold's
    // screen for as long as it lasts: it is shown to the sink once, not at every hold start.
    if (!hold.reached && hold.length == threshold) {
      TRY(sink.reached(live.state(), hold.start));
      hold.reached = true;
    }
    if (!live.apply(pack_at(packs, index))) {
      ++hold.length;
      continue;
    }
    TRY(sink.ended(hold));
    hold = Hold{.start = index + 1};
  }
  return sink.finished(hold, live.state());
}

}  // namespace tilegrab
