// library_summary.cpp - the lines that end a folder run: the songs made, skipped and failed
#include "library/library_summary.hpp"

#include <string.h>

#include <algorithm>

#include "common/quoted_path.hpp"
#include "library/program_name.hpp"

namespace tilegrab {
namespace {

std::size_t count(std::span<const SongResult> results, SongResult::State state) {
  return static_cast<std::size_t>(
      std::count_if(results.begin(), results.end(),
                    [state](const SongResult& song) { return song.state == state; }));
}

}  // namespace

std::string library_summary(std::span<const PlannedSong> songs, std::span<const SongResult> results,
                            int interrupting_signal, bool no_audio) {
  using State = SongResult::State;
  std::string summary(kVideoLinePrefix);
  if (interrupting_signal != 0) {
    const char* name = ::sigabbrev_np(interrupting_signal);
    summary += std::string("interrupted by SIG") + (name != nullptr ? name : "?") + ": ";
  }
  summary += std::to_string(count(results, State::made)) + " converted";
  const auto silent = static_cast<std::size_t>(std::count_if(
      results.begin(), results.end(),
      [](const SongResult& song) { return song.state == State::made && song.without_sound; }));
  if (silent > 0 && !no_audio) {
    summary += " (" + std::to_string(silent) + " without sound)";
  }
  summary += ", " + std::to_string(count(results, State::skipped)) + " skipped, " +
             std::to_string(count(results, State::failed)) + " failed";
  if (const std::size_t left = count(results, State::not_made); left > 0) {
    summary += ", " + std::to_string(left) + " not made";
  }
  summary += "\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].state == State::failed) {
      summary += "  ";
      append_quoted_path(summary, songs[i].song.path);
      summary += ": " + results[i].failure + "\n";
    }
  }
  return summary;
}

}  // namespace tilegrab
