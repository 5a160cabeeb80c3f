// frame_rate_text.cpp - a frame rate as a user writes it: 30, 29.97, 12.5 or 30000/1001
#include "timeline/frame_rate_text.hpp"

#include <cstdint>
#include <numeric>

namespace tilegrab {
namespace {

// Terms of up to nine digits keep every product below in 64 bits and the rate in an AVRational.
constexpr std::size_t kMaxDigits = 9;
constexpr std::uint64_t kRadix = 10;
// Television's rates are whole numbers of frames every 1001/1000 s.
constexpr std::uint64_t kTelevisionSeconds = 1001;
constexpr std::uint64_t kTelevisionFrames = 1000;

// The value of one to nine decimal digits.
std::optional<std::uint64_t> digits_value(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char character : text) {
    if (character < '0' || character > '9') {
      return std::nullopt;
    }
    value = value * kRadix + static_cast<std::uint64_t>(character - '0');
  }
  return value;
}

// frames/seconds in lowest terms, if it is a rate from 1 to 300 frames a second.
std::optional<FrameRate> rate_in_range(std::uint64_t frames, std::uint64_t seconds) {
  if (seconds == 0 || frames < kMinFramesPerSecond * seconds ||
      frames > kMaxFramesPerSecond * seconds) {
    return std::nullopt;
  }
  const std::uint64_t common = std::gcd(frames, seconds);
  return FrameRate{static_cast<std::uint32_t>(frames / common),
                   static_cast<std::uint32_t>(seconds / common)};
}

// The rate a decimal writes as value/scale (scale a power of ten): a whole number as it is; else
// n frames every 1.001 s where n * 1000/1001, rounded half up to the decimal's digits, is the
// decimal; else value/scale itself.
std::optional<FrameRate> decimal_rate(std::uint64_t value, std::uint64_t scale) {
  if (value % scale != 0) {
    // The nearest whole number of frames every 1.001 s.
    const std::uint64_t frames = (2 * value * kTelevisionSeconds + kTelevisionFrames * scale) /
                                 (2 * kTelevisionFrames * scale);
    const std::uint64_t written =
        (2 * frames * kTelevisionFrames * scale + kTelevisionSeconds) / (2 * kTelevisionSeconds);
    if (written == value) {
      return rate_in_range(frames * kTelevisionFrames, kTelevisionSeconds);
    }
  }
  return rate_in_range(value, scale);
}

}  // namespace

std::optional<FrameRate> read_frame_rate(std::string_view text) {
  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto frames = digits_value(text.substr(0, slash));
    const auto seconds = digits_value(text.substr(slash + 1));
    if (!frames || !seconds) {
      return std::nullopt;
    }
    return rate_in_range(*frames, *seconds);
  }
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) {
    const auto frames = digits_value(text);
    return frames ? rate_in_range(*frames, 1) : std::nullopt;
  }
  const std::string_view fraction = text.substr(point + 1);
  const auto whole = digits_value(text.substr(0, point));
  const auto part = digits_value(fraction);
  if (!whole || !part || *whole > kMaxFramesPerSecond) {
    return std::nullopt;
  }
  std::uint64_t scale = 1;
  for (std::size_t digit = 0; digit < fraction.size(); ++digit) {
    scale *= kRadix;
  }
  return decimal_rate(*whole * scale + *part, scale);
}

}  // namespace tilegrab
