// progress_line.cpp - how far a long song has come, on one line of a terminal
#include "video/progress_line.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "common/standard_error.hpp"
#include "video/frame_clock.hpp"

namespace tilegrab {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr std::uint64_t kSecondsPerMinute = 60;
constexpr std::uint64_t kPercent = 100;

// "mm:ss" of the time at pack `pack`.
std::string minutes_and_seconds(std::uint64_t pack) {
  const std::uint64_t seconds = pack / kPacksPerSecond;
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02llu:%02llu",
                static_cast<unsigned long long>(seconds / kSecondsPerMinute),
                static_cast<unsigned long long>(seconds % kSecondsPerMinute));
  return text.data();
}

}  // namespace

ProgressLine::ProgressLine(std::uint64_t total_packs)
    : shown_on_terminal_(standard_error_is_terminal()),
      total_packs_(total_packs),
      next_draw_(std::chrono::steady_clock::now()) {}

Status ProgressLine::update(std::uint64_t pack) {
  if (!shown_on_terminal_ || total_packs_ == 0) {
    return {};
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_) {
    return {};
  }
  next_draw_ = now + kRedrawInterval;
  drawn_ = true;
  const std::string percent = std::to_string(pack * kPercent / total_packs_);
  // Carriage return, then the line, then erase whatever a longer line left to its right.
  return write_standard_error({"\rtilegrab-video: ", minutes_and_seconds(pack), " of ",
                               minutes_and_seconds(total_packs_), " (", percent, "%)\x1b[K"});
}

Status ProgressLine::clear() {
  if (!drawn_) {
    return {};
  }
  drawn_ = false;
  return write_standard_error({"\r\x1b[K"});
}

}  // namespace tilegrab
