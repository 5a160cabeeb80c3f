// sound_change.hpp - the key, tempo and channel a song is sung in: read from words, written as text
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tilegrab {

// Which of the sound's channels is heard: `left` or `right` plays that one in both speakers (a
// multiplex disc keeps the guide vocal on one of them), `both` the sound as it is.
enum class SoundChannel : std::uint8_t { both, left, right };

// The range of the settings, in the whole numbers they are kept in: hundredths of a semitone
// (cents) and thousandths of the song's own speed. Whole numbers compare exactly and have one
// text each, which a record of how a video was made can hold.
inline constexpr std::int32_t kCentsPerSemitone = 100;
inline constexpr std::int32_t kMaxKeyCents = 12 * kCentsPerSemitone;
inline constexpr std::uint32_t kTempoScale = 1000;
inline constexpr std::uint32_t kMinTempoThousandths = kTempoScale / 2;
inline constexpr std::uint32_t kMaxTempoThousandths = 2 * kTempoScale;

// How a song's sound, and with the tempo its picture, differ from the song as it is.
struct SoundChange {
  std::int32_t key_cents = 0;                     // -1200 to +1200: the key moved up or down
  std::uint32_t tempo_thousandths = kTempoScale;  // 500 to 2000: played this much faster
  SoundChannel channel = SoundChannel::both;

  // Whether this is the song as it is: key 0, tempo 1, both channels.
  bool changes_nothing() const { return *this == SoundChange{}; }

  friend bool operator==(const SoundChange&, const SoundChange&) = default;
};

// A key as a user writes it: semitones from -12 to +12 with up to two decimals (and zeros after
// them) and an optional sign ("2", "+2", "-1.5", "0.25"); none for anything else. In cents.
std::optional<std::int32_t> read_key_cents(std::string_view text);

// A tempo from 0.5 to 2 with up to three decimals (and zeros after them: "0.800000"), as in
// "0.8", "1.25", "2"; none for anything else, a sign included. In thousandths.
std::optional<std::uint32_t> read_tempo_thousandths(std::string_view text);

// "left", "right" or "both", exactly as written; none for any other word.
std::optional<SoundChannel> read_sound_channel(std::string_view word);

// The word of `channel`: "left", "right" or "both".
std::string_view sound_channel_word(SoundChannel channel);

// The settings' one text, every setting named whatever its value, for a record to hold and
// compare: "key=+2 tempo=1 channel=both", "key=-1.5 tempo=0.8 channel=left", "key=0 ...".
std::string sound_change_text(const SoundChange& change);

// What differs from the song as it is, for people: "key +2, tempo 0.8, channel left"; each
// setting only where it changes something, in that order; "" for no change.
std::string sound_change_description(const SoundChange& change);

// What a video's name carries before its extension, so that videos of one song in other keys,
// tempos or channels lie beside each other and beside the song's own: " [key +2]",
// " [key -1.5, tempo 0.8, channel left]"; "" for no change.
std::string sound_change_name_mark(const SoundChange& change);

}  // namespace tilegrab
