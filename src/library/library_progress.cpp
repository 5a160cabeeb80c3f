// library_progress.cpp - how far a folder run has come, on one line of a terminal
#include "library/library_progress.hpp"

#include <string>

#include "library/program_name.hpp"

namespace tilegrab {
namespace {

constexpr std::size_t kBarWidth = 20;

}  // namespace

LibraryProgress::LibraryProgress(std::size_t songs)
    : line_(OnSignal::stop_if_waiting), songs_(songs), start_(std::chrono::steady_clock::now()) {}

Status LibraryProgress::update(std::size_t done, std::size_t failed) {
  if (songs_ == 0 || !line_.due()) {
    return {};
  }
  const std::size_t filled = done * kBarWidth / songs_;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, ' ');
  const std::string failures = failed == 0 ? "" : ", " + std::to_string(failed) + " failed";
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
  return line_.draw(std::string(kVideoLinePrefix) + "[" + bar + "] " + std::to_string(done) +
                    " of " + std::to_string(songs_) + " songs" + failures + ", " +
                    minutes_and_seconds(static_cast<std::uint64_t>(elapsed.count())));
}

}  // namespace tilegrab
