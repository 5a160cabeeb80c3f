// sound_change_test.cpp - the key, tempo and channel as a user writes them, and the text and the
// name mark each setting gives
#include "input/sound_change.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tilegrab {
namespace {

TEST(SoundChange, KeysAndTemposAsWritten) {
  const std::pair<const char*, std::optional<std::int32_t>> keys[] = {
      {"2", 200},   {"+2", 200},    {"-2", -200},    {"-1.5", -150},   {"0.25", 25},
      {"12", 1200}, {"-12", -1200}, {"12.00", 1200}, {"-1.500", -150}, {"0", 0},
      {"-0", 0},    {"13", {}},     {"12.01", {}},   {"1.005", {}},    {"1.", {}},
      {".5", {}},   {"", {}},       {"+", {}},       {"+-1", {}},      {"1e1", {}},
      {" 1", {}},   {"1,5", {}},    {"abc", {}},     {"99999", {}},
  };
  for (const auto& [text, cents] : keys) {
    EXPECT_EQ(read_key_cents(text), cents) << text;
  }
  const std::pair<const char*, std::optional<std::uint32_t>> tempos[] = {
      {"1", 1000},     {"0.8", 800},      {"0.5", 500},    {"2", 2000},
      {"2.000", 2000}, {"0.800000", 800}, {"1.125", 1125}, {"0", {}},
      {"0.499", {}},   {"2.001", {}},     {"+1", {}},      {"-1", {}},
      {"1.0625", {}},  {"abc", {}},       {"", {}},        {"1/2", {}},
  };
  for (const auto& [text, thousandths] : tempos) {
    EXPECT_EQ(read_tempo_thousandths(text), thousandths) << text;
  }
  EXPECT_EQ(read_sound_channel("left"), SoundChannel::left);
  EXPECT_EQ(read_sound_channel("right"), SoundChannel::right);
  EXPECT_EQ(read_sound_channel("both"), SoundChannel::both);
  EXPECT_EQ(read_sound_channel("Left"), std::nullopt);
  EXPECT_EQ(read_sound_channel("middle"), std::nullopt);
}

// One text for each setting, all three named, for a record to compare; and a name mark with the
// settings that change something, the song's own name without one.
TEST(SoundChange, TextAndNameMark) {
  struct Case {
    SoundChange change;
    std::string text;
    std::string mark;
  };
  const Case cases[] = {
      {{}, "key=0 tempo=1 channel=both", ""},
      {{200, 1000, SoundChannel::both}, "key=+2 tempo=1 channel=both", " [key +2]"},
      {{-150, 800, SoundChannel::left},
       "key=-1.5 tempo=0.8 channel=left",
       " [key -1.5, tempo 0.8, channel left]"},
      {{5, 1125, SoundChannel::both},
       "key=+0.05 tempo=1.125 channel=both",
       " [key +0.05, tempo 1.125]"},
      {{0, 2000, SoundChannel::right}, "key=0 tempo=2 channel=right", " [tempo 2, channel right]"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(sound_change_text(test.change), test.text);
    EXPECT_EQ(sound_change_name_mark(test.change), test.mark) << test.text;
    EXPECT_EQ(test.change.changes_nothing(), test.mark.empty()) << test.text;
  }
}

}  // namespace
}  // namespace tilegrab
