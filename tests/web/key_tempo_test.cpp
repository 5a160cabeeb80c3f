// key_tempo_test.cpp - the player's key, tempo and channel, changed live: at tempo 0.8 the
// picture stays on the sound's clock, and the key moves a tone's frequency by its semitones
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "web_page.hpp"

namespace tilegrab::testing {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) {
    fields.push_back(field);
  }
  return fields;
}

std::vector<std::string> lines_of(const PlayerFolder& folder, const std::string& kind) {
  std::vector<std::string> found;
  for (const std::string& line : folder.notes("steps.txt")) {
    if (line.rfind(kind + " ", 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// A 440 Hz tone, stereo at 48 kHz; with `left_only` the right channel is silent.
void make_tone(const std::string& path, bool left_only) {
  const std::string filter = left_only ? "sine=frequency=440:duration=8:sample_rate=48000,"
                                         "pan=stereo|c0=c0|c1=0*c0"
                                       : "sine=frequency=440:duration=8:sample_rate=48000,"
                                         "pan=stereo|c0=c0|c1=c0";
  const RunResult made =
      run_program("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", filter, path});
  ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
}

// Four steps down to 80 %: playing shows the screen of the sound's time at each frame, and the
// paused screen is the snapshot after floor(300 t) packs.
TEST(KeyAndTempo, AtTempoPointEightThePictureFollowsTheSoundsClock) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  make_sound_for(demo_sample_path(), folder.file("tone.wav"));
  const RunResult run =
      folder.browse("play_steps.mjs",
                    {"open:cdg=demo.cdg&audio=tone.wav", "key:[", "key:[", "key:[", "key:[",
                     "adjust", "seek:3", "play:1500", "shot:slow"},
                    "1000x700");
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(lines_of(folder, "adjust"), std::vector<std::string>{"adjust 0 80% 0.8 true both"});
  const std::vector<std::string> play = words(lines_of(folder, "play").at(0));
  ASSERT_GT(play.size(), 10u);
  for (std::size_t index = 1; index < play.size(); ++index) {
    const double time = std::stod(play[index].substr(0, play[index].find(':')));
    EXPECT_LE(std::stoul(play[index].substr(play[index].find(':') + 1)), packs_at_seconds(time));
  }
  // 1.5 s of the page's clock at 80 % is 1.2 s of the song.
  const std::vector<std::string> shot = words(lines_of(folder, "shot").at(0));
  const double time = std::stod(shot.at(2));
  EXPECT_NEAR(time, 3 + 1.2, 0.25);
  const std::size_t packs = packs_at_seconds(time);
  EXPECT_EQ(shot.at(3), std::to_string(packs));
  EXPECT_EQ(
      scaled_difference(folder.shot("slow"), tilegrab_snapshot(demo_sample_path(), packs, "cdg")),
      "");
}

// +2 semitones take a 440 Hz tone to 493.9 Hz, -12 to 220 Hz (within 0.5 %, read by an
// AnalyserNode on the page's output); the right channel of a tone only on the left is silence,
// the left one the tone.
TEST(KeyAndTempo, TheKeyMovesAToneAndTheChannelPicksOne) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  ASSERT_NO_FATAL_FAILURE(make_tone(folder.file("tone.wav"), false));
  ASSERT_NO_FATAL_FAILURE(make_tone(folder.file("left.wav"), true));
  std::vector<std::string> steps{"open:cdg=demo.cdg&audio=tone.wav", "key:+", "key:+", "adjust",
                                 "frequency:1500"};
  for (int step = 0; step < 14; ++step) {
    steps.push_back("key:-");
  }
  steps.insert(steps.end(), {"adjust", "seek:0", "frequency:1500",
                             "open:cdg=demo.cdg&audio=left.wav", "set:channel=right",
                             "frequency:1000", "set:channel=left", "adjust", "frequency:1000"});
  const RunResult run = folder.browse("play_steps.mjs", steps);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(lines_of(folder, "adjust"),
            (std::vector<std::string>{"adjust +2 100% 1 true both", "adjust -12 100% 1 true both",
                                      "adjust 0 100% 1 true left"}));
  const std::vector<std::string> heard = lines_of(folder, "frequency");
  ASSERT_EQ(heard.size(), 4u);
  const double tone = 440.0;
  EXPECT_NEAR(std::stod(words(heard[0]).at(1)), tone * std::pow(2.0, 2.0 / 12), tone * 0.005)
      << heard[0];
  EXPECT_NEAR(std::stod(words(heard[1]).at(1)), tone / 2, tone / 2 * 0.005) << heard[1];
  EXPECT_LT(std::stod(words(heard[2]).at(2)), -90.0) << "the right channel is silent: " << heard[2];
  EXPECT_NEAR(std::stod(words(heard[3]).at(1)), tone, tone * 0.005) << heard[3];
  EXPECT_GT(std::stod(words(heard[3]).at(2)), -60.0) << heard[3];
}

}  // namespace
}  // namespace tilegrab::testing
