// song_outcome.hpp - the record a song's run leaves for the folder run that started it
//
// A folder run starts a run of the program for each song (song_process.hpp) and learns how the
// song went from this record, on a descriptor of its own, never from the run's standard error:
// that is for people, and may be reworded. The run writes the record once, as it ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/failure.hpp"
#include "common/result.hpp"

namespace tilegrab {

// The option, internal to the folder run, that makes a run the run of one song and names the
// descriptor its record goes to ("--outcome-fd=3"). Whatever its paths are, such a run makes
// one video and starts no other run.
inline constexpr char kOutcomeOption[] = "outcome-fd";

// The descriptor a folder run gives each song's run for its record.
inline constexpr int kOutcomeDescriptor = 3;

// The sound a video was made with, as its run names it.
struct OutcomeSound {
  std::string name;     // the sound file's path, or the name of the zip's member
  bool member = false;  // a member of the zipped song
};

struct SongOutcome {
  bool made = false;
  std::optional<OutcomeSound> sound;  // of a video made: none for one without sound
  std::string step;                   // of a failure: its step, and its message
  std::string message;
};

// Writes the record of a run that made its video, with `sound` or none, to `descriptor`.
// Fails with "write outcome record" and the system's description.
Status write_made_outcome(int descriptor, const std::optional<OutcomeSound>& sound);

// Writes the record of a run that failed with `failure`. Allocates nothing until the write
// fails, so that it follows running out of memory.
Status write_failed_outcome(int descriptor, const Failure& failure);

// The record in `bytes`, as a run wrote it; none where they hold none or are not one (a run
// that ended before it wrote its record).
std::optional<SongOutcome> read_song_outcome(std::string_view bytes);

// The line of a failure's message that a summary shows: the first of its step and message.
std::string failure_line(const SongOutcome& outcome);

}  // namespace tilegrab
