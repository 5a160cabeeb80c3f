// library_summary.cpp - the lines that end a folder run: how many songs went which way
#include "library/library_summary.hpp"

#include <string.h>

#include <algorithm>

#include "common/quoted_path.hpp"
#include "library/program_name.hpp"

namespace tilegrab {
namespace {

using State = SongResult::State;

std::size_t count(std::span<const SongResult> results, State state) {
  return static_cast<std::size_t>(
      std::count_if(results.begin(), results.end(),
                    [state](const SongResult& song) { return song.state == state; }));
}

// ", 2 duplicates" where there are some.
std::string some(std::size_t number, std::string_view one, std::string_view several) {
  // Zero gives empty text, so the summary can append every optional count without a test. The
  // leading comma belongs to the text, so a count must already stand before it: 1 gives ", 1
  // duplicate", 2 gives ", 2 duplicates".
  if (number == 0) {
    return {};
  }
  return ", " + std::to_string(number) + " " + std::string(number == 1 ? one : several);
}

}  // namespace

std::vector<SongResult> results_of_plan(std::span<const PlannedSong> songs, bool dry_run) {
  // Result i belongs to song i. LibraryRun and library_summary() look up both by one index, so
  // neither may be reordered alone.
  std::vector<SongResult> results(songs.size());
  for (std::size_t i = 0; i < songs.size(); ++i) {
    switch (songs[i].action) {
      case PlannedAction::make:
        // In a real run this is only the start: end_song() overwrites it, and a song still
        // not_made at the end is counted and logged as such.
        results[i].state = dry_run ? State::planned : State::not_made;
        break;
      case PlannedAction::skip:
        results[i].state = State::skipped;
        break;
      case PlannedAction::refuse:
        // A refused song counts as failed from the start, so the run gives false even if every
        // other song is made.
        results[i].state = State::failed;
        results[i].failure = songs[i].reason;
        break;
      case PlannedAction::duplicate:
        results[i].state = State::duplicate;
        break;
      case PlannedAction::not_followed:
        results[i].state = State::not_followed;
        break;
    }
  }
  return results;
}

std::string library_summary(const LibraryPlan& plan, std::span<const SongResult> results,
                            int interrupting_signal, bool no_audio, bool dry_run) {
  std::string summary(kVideoLinePrefix);
  if (interrupting_signal != 0) {
    // The name comes without its "SIG" ("INT" for SIGINT), and is null for an unknown signal
    // number.
    const char* name = ::sigabbrev_np(interrupting_signal);
    summary += std::string("interrupted by SIG") + (name != nullptr ? name : "?") + ": ";
  }
  if (dry_run) {
    summary += "dry run: " + std::to_string(count(results, State::planned)) + " to convert";
  } else {
    summary += std::to_string(count(results, State::made)) + " converted";
  }
  const auto silent = static_cast<std::size_t>(
      std::count_if(results.begin(), results.end(), [&](const SongResult& song) {
        // A made song is judged by the sound its run took; a planned one has no such result, so
        // the plan's choice decides.
        return (song.state == State::made && !song.sound) ||
               (song.state == State::planned &&
                plan.songs[static_cast<std::size_t>(&song - results.data())].sound.kind ==
                    PlannedSound::Kind::none);
      }));
  if (silent > 0 && !no_audio) {
    summary += " (" + std::to_string(silent) + " without sound)";
  }
  // Skipped and failed are written even at zero: a dry run with two songs to make and one refused
  // gives "dry run: 2 to convert, 0 skipped, 1 failed".
  summary += ", " + std::to_string(count(results, State::skipped)) + " skipped";
  summary += some(count(results, State::duplicate), "duplicate", "duplicates");
  summary += ", " + std::to_string(count(results, State::failed)) + " failed";
  summary += some(count(results, State::not_followed), "not followed", "not followed");
  summary += some(count(results, State::not_made), "not made", "not made");
  summary += some(plan.in_other_shards, "in other shards", "in other shards");
  summary += "\n";
  // Failures are listed in the plan's order, not the order in which the runs ended.
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].state == State::failed) {
      summary += "  ";
      append_quoted_path(summary, plan.songs[i].song.path);
      summary += ": " + results[i].failure + "\n";
    }
  }
  return summary;
}

}  // namespace tilegrab
