// library_progress.cpp - how far a library has come, on one line of a terminal
#include "video/library_progress.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "common/standard_error.hpp"

namespace tilegrab {
namespace {

// The progress goes on, and goes away, after a signal too: the run waits for its songs then.
constexpr OnSignal kAfterInterruption = OnSignal::stop_if_waiting;

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr std::size_t kBarWidth = 20;
constexpr long long kSecondsPerMinute = 60;

std::string minutes_and_seconds(std::chrono::steady_clock::duration elapsed) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02lld:%02lld", seconds / kSecondsPerMinute,
                seconds % kSecondsPerMinute);
  return text.data();
}

}  // namespace

LibraryProgress::LibraryProgress(std::size_t songs)
    : shown_on_terminal_(standard_error_is_terminal()),
      songs_(songs),
      start_(std::chrono::steady_clock::now()),
      next_draw_(start_) {}

Status LibraryProgress::update(std::size_t done, std::size_t failed) {
  if (!shown_on_terminal_ || songs_ == 0) {
    return {};
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_) {
    return {};
  }
  next_draw_ = now + kRedrawInterval;
  return draw(done, failed);
}

Status LibraryProgress::draw(std::size_t done, std::size_t failed) {
  drawn_ = true;
  const std::size_t filled = done * kBarWidth / songs_;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, ' ');
  const std::string failures = failed == 0 ? "" : ", " + std::to_string(failed) + " failed";
  // Carriage return, then the line, then erase whatever a longer line left to its right.
  return write_standard_error(
      {"\rtilegrab-video: [", bar, "] ", std::to_string(done), " of ", std::to_string(songs_),
       " songs", failures, ", ", minutes_and_seconds(std::chrono::steady_clock::now() - start_),
       "\x1b[K"},
      kAfterInterruption);
}

Status LibraryProgress::print_above(std::string_view text) {
  TRY(clear());
  // The line comes back at the next update.
  next_draw_ = std::chrono::steady_clock::now();
  return write_standard_error({text}, kAfterInterruption);
}

Status LibraryProgress::clear() {
  if (!drawn_) {
    return {};
  }
  drawn_ = false;
  return write_standard_error({"\r\x1b[K"}, kAfterInterruption);
}

}  // namespace tilegrab
