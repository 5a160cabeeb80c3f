// song_end.hpp - how a song's run ended: from its status and its outcome record
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "library/song_outcome.hpp"

namespace tilegrab {

struct SongEnd {
  enum class Kind : std::uint8_t { Made, Failed, Interrupted };
  Kind kind = Kind::Failed;
  std::optional<OutcomeSound> sound;  // of a video made: the sound its run took, if any
  // What the run wrote on standard error, to be shown as it is; where neither the record nor
  // the report says how a failed run ended, a last line says so ("the song's run ended with
  // status 2").
  std::string report;
  std::string failure;  // of a failed run: the line that the summary gives it
  // Whether the failure is said nowhere in `report` (a run a signal ended): it is then said
  // with the song's name.
  bool failure_untold = false;
};

// How a run that waitpid() gave `wait_status` for ended, having written `report` on standard
// error and `outcome` (or no record) on its own descriptor. A run that exited 0 after the
// record of its video was made; one that exited with the failure status after the record of
// its failure, with its message; one that a signal ended was interrupted where that is
// `interrupting_signal`. Any other end is a failure named by the status or the signal. Nothing
// is read from `report`.
SongEnd song_end(int wait_status, int interrupting_signal, std::string report,
                 const std::optional<SongOutcome>& outcome);

}  // namespace tilegrab
