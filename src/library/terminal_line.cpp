// terminal_line.cpp - one line at the foot of a terminal that a run redraws as it goes
#include "library/terminal_line.hpp"

#include <array>
#include <cstdio>

#include "common/standard_error.hpp"

namespace tilegrab {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr std::uint64_t kSecondsPerMinute = 60;

// Back to the start of the line, and erase it or what a longer line left to the right.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

}  // namespace

TerminalLine::TerminalLine(OnSignal on_signal)
    : shown_on_terminal_(standard_error_is_terminal()),
      on_signal_(on_signal),
      next_draw_(std::chrono::steady_clock::now()) {}

bool TerminalLine::due() {
  if (!shown_on_terminal_) {
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_) {
    return false;
  }
  next_draw_ = now + kRedrawInterval;
  return true;
}

Status TerminalLine::draw(std::string_view text) {
  drawn_ = true;
  return write_standard_error({kLineStart, text, kEraseToEnd}, on_signal_);
}

Status TerminalLine::print_above(std::string_view text) {
  TRY(clear());
  next_draw_ = std::chrono::steady_clock::now();
  return write_standard_error({text}, on_signal_);
}

Status TerminalLine::clear() {
  if (!drawn_) {
    return {};
  }
  drawn_ = false;
  return write_standard_error({kLineStart, kEraseToEnd}, on_signal_);
}

std::string minutes_and_seconds(std::uint64_t seconds) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02llu:%02llu",
                static_cast<unsigned long long>(seconds / kSecondsPerMinute),
                static_cast<unsigned long long>(seconds % kSecondsPerMinute));
  return text.data();
}

}  // namespace tilegrab
