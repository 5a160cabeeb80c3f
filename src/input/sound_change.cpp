// sound_change.cpp - the key, tempo and channel a song is sung in: read from words, written as text
#include "input/sound_change.hpp"

#include <array>
#include <cstdlib>
#include <utility>

namespace tilegrab {
namespace {

constexpr std::int64_t kRadix = 10;
// Enough digits before the point for any value in range, and few enough that nothing overflows.
constexpr std::size_t kMaxWholeDigits = 4;
constexpr std::size_t kKeyDecimals = 2;
constexpr std::size_t kTempoDecimals = 3;

constexpr std::array<std::pair<std::string_view, SoundChannel>, 3> kChannelWords{{
    {"both", SoundChannel::both},
    {"left", SoundChannel::left},
    {"right", SoundChannel::right},
}};

// The value of `text`, digits with at most one point between them and at most `decimals` digits
// after it other than zeros at the end, in units of 10^-decimals ("1.5" with 2 decimals is 150).
std::optional<std::int64_t> read_decimal(std::string_view text, std::size_t decimals) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || whole.size() > kMaxWholeDigits ||
      (point != std::string_view::npos && fraction.empty())) {
    return std::nullopt;
  }
  while (fraction.size() > decimals && fraction.ends_with('0')) {
    fraction.remove_suffix(1);
  }
  if (fraction.size() > decimals) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (std::size_t place = 0; place < whole.size() + decimals; ++place) {
    const std::size_t at = place < whole.size() ? place : place - whole.size();
    const std::string_view digits = place < whole.size() ? whole : fraction;
    const char digit = at < digits.size() ? digits[at] : '0';
    if (digit < '0' || digit > '9') {
      return std::nullopt;
    }
    value = value * kRadix + (digit - '0');
  }
  return value;
}

// `value` units of 10^-decimals as the shortest decimal that writes it: 800 with 3 decimals is
// "0.8", 1000 is "1".
std::string decimal_text(std::int64_t value, std::size_t decimals) {
  std::int64_t scale = 1;
  for (std::size_t digit = 0; digit < decimals; ++digit) {
    scale *= kRadix;
  }
  std::string text = std::to_string(value / scale);
  std::int64_t rest = value % scale;
  if (rest != 0) {
    text += '.';
    for (scale /= kRadix; rest != 0; scale /= kRadix) {
      text += static_cast<char>('0' + rest / scale);
      rest %= scale;
    }
  }
  return text;
}

// A key with its sign, "+2" and "-1.5", and "0" for none.
std::string key_text(std::int32_t cents) {
  const std::string size = decimal_text(std::abs(cents), kKeyDecimals);
  return cents > 0 ? "+" + size : cents < 0 ? "-" + size : size;
}

}  // namespace

std::string_view sound_channel_word(SoundChannel channel) {
  for (const auto& [word, named] : kChannelWords) {
    if (named == channel) {
      return word;
    }
  }
  return {};
}

std::optional<std::int32_t> read_key_cents(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) {
    text.remove_prefix(1);
  }
  const std::optional<std::int64_t> size = read_decimal(text, kKeyDecimals);
  if (!size || *size > kMaxKeyCents) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -*size : *size);
}

std::optional<std::uint32_t> read_tempo_thousandths(std::string_view text) {
  const std::optional<std::int64_t> tempo = read_decimal(text, kTempoDecimals);
  if (!tempo || *tempo < kMinTempoThousandths || *tempo > kMaxTempoThousandths) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*tempo);
}

std::optional<SoundChannel> read_sound_channel(std::string_view word) {
  for (const auto& [known, channel] : kChannelWords) {
    if (word == known) {
      return channel;
    }
  }
  return std::nullopt;
}

std::string sound_change_text(const SoundChange& change) {
  return "key=" + key_text(change.key_cents) +
         " tempo=" + decimal_text(change.tempo_thousandths, kTempoDecimals) +
         " channel=" + std::string(sound_channel_word(change.channel));
}

std::string sound_change_description(const SoundChange& change) {
  const SoundChange none;
  std::string text;
  const auto add = [&text](const std::string& part) { text += text.empty() ? part : ", " + part; };
  if (change.key_cents != none.key_cents) {
    add("key " + key_text(change.key_cents));
  }
  if (change.tempo_thousandths != none.tempo_thousandths) {
    add("tempo " + decimal_text(change.tempo_thousandths, kTempoDecimals));
  }
  if (change.channel != none.channel) {
    add("channel " + std::string(sound_channel_word(change.channel)));
  }
  return text;
}

std::string sound_change_name_mark(const SoundChange& change) {
  const std::string description = sound_change_description(change);
  return description.empty() ? "" : " [" + description + "]";
}

}  // namespace tilegrab
