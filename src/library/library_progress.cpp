// library_progress.cpp - how far a folder run has come, on one line of a terminal
#include "library/library_progress.hpp"

#include <algorithm>
#include <string>

#include "library/program_name.hpp"

namespace tilegrab {
namespace {

constexpr std::uint64_t kBarWidth = 20;

}  // namespace

LibraryProgress::LibraryProgress(std::size_t songs, std::uint64_t packs)
    : line_(OnSignal::stop_if_waiting),
      songs_(songs),
      packs_(packs),
      start_(std::chrono::steady_clock::now()) {}

Status LibraryProgress::update(std::size_t done, std::uint64_t packs_done, std::size_t failed) {
  if (songs_ == 0 || !line_.due()) {
    return {};
  }
  // A run of songs of no packs at all goes by the songs.
  const std::uint64_t whole = packs_ > 0 ? packs_ : songs_;
  const std::uint64_t part = std::min(packs_ > 0 ? packs_done : done, whole);
  const std::uint64_t filled = part * kBarWidth / whole;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, ' ');
  const std::string failures = failed == 0 ? "" : ", " + std::to_string(failed) + " failed";
  const auto elapsed = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
          .count());
  std::string left;
  if (part > 0 && part < whole) {
    left = ", " + minutes_and_seconds(elapsed * (whole - part) / part) + " left";
  }
  return line_.draw(std::string(kVideoLinePrefix) + "[" + bar + "] " + std::to_string(done) +
                    " of " + std::to_string(songs_) + " songs" + failures + ", " +
                    minutes_and_seconds(elapsed) + left);
}

}  // namespace tilegrab
