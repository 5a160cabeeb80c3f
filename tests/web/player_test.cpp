// player_test.cpp - the web player shows the screen at its sound's time: after seeks, pauses and
// rate changes, while it plays, in either mode, in full screen, and without sound
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "web_page.hpp"

namespace tilegrab::testing {
namespace {

// Wide and tall enough for the canvas at twice its size above the controls, and at three times
// in full screen.
constexpr const char* kViewport = "1000x700";

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) {
    fields.push_back(field);
  }
  return fields;
}

// What a shot must show: the screen in `mode`, after `packs` packs where the step before it
// fixed the time, or else after the packs of the time the page had when it was taken.
struct ExpectedShot {
  std::string mode;
  std::optional<std::size_t> packs;
};

// The shots of a run: each one's canvas is the snapshot of its moment, scaled by a whole number,
// and its data-packs are the packs of the sound's time. Returns each shot's time.
std::map<std::string, double> expect_shots(const PlayerFolder& folder, const std::string& song,
                                           const std::map<std::string, ExpectedShot>& expected) {
  const std::size_t packs_in_song = song_packs(song);
  std::map<std::string, double> times;
  for (const std::string& line : folder.notes("steps.txt")) {
    const std::vector<std::string> fields = words(line);
    if (fields.empty() || fields[0] != "shot") {
      continue;
    }
    const std::string& name = fields.at(1);
    SCOPED_TRACE("shot " + name);
    const double time = std::stod(fields.at(2));
    times[name] = time;
    const std::size_t packs = std::min(packs_at_seconds(time), packs_in_song);
    EXPECT_EQ(fields.at(3), std::to_string(packs)) << "at " << fields.at(2) << " s";
    const ExpectedShot& shot = expected.at(name);
    if (shot.packs) {
      EXPECT_EQ(packs, *shot.packs);
    }
    EXPECT_EQ(scaled_difference(folder.shot(name), tilegrab_snapshot(song, packs, shot.mode)), "");
  }
  EXPECT_EQ(times.size(), expected.size());
  return times;
}

// Each animation frame while playing shows a screen from between the time noted at the frame
// before and the time now (the page draws once a frame, before or after the note is taken).
void expect_frames_in_time(const PlayerFolder& folder) {
  std::size_t plays = 0;
  for (const std::string& line : folder.notes("steps.txt")) {
    const std::vector<std::string> fields = words(line);
    if (fields.empty() || fields[0] != "play") {
      continue;
    }
    ++plays;
    std::optional<double> before;
    for (std::size_t index = 1; index < fields.size(); ++index) {
      const std::size_t split = fields[index].find(':');
      const double time = std::stod(fields[index].substr(0, split));
      const std::size_t shown = std::stoul(fields[index].substr(split + 1));
      EXPECT_LE(shown, packs_at_seconds(time)) << fields[index] << " in " << line;
      // Not across a seek back.
      if (before && *before <= time) {
        EXPECT_GE(shown, packs_at_seconds(*before)) << fields[index] << " in " << line;
      }
      before = time;
    }
    EXPECT_GT(fields.size(), 3u) << "too few animation frames: " << line;
  }
  EXPECT_GT(plays, 0u);
}

TEST(Player, ShowsTheScreenAtTheSoundsTimeAfterSeeksPausesAndRateChanges) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  make_sound_for(demo_sample_path(), folder.file("tone.wav"));
  const RunResult run = folder.browse("play_steps.mjs",
                                      {"open:cdg=demo.cdg&audio=tone.wav&mode=cdeg",
                                       "shot:start",
                                       "seek:6",
                                       "shot:paused",
                                       "seek:3.07",
                                       "shot:on-a-screen-change",
                                       "seek:3.069999",
                                       "shot:just-before-it",
                                       "rate:2",
                                       "seek:16.001234",
                                       "shot:paused-at-twice-the-speed",
                                       "play:700",
                                       "shot:after-playing-at-twice-the-speed",
                                       "play:700:4",
                                       "shot:after-a-seek-back-while-playing",
                                       "rate:0.5",
                                       "play:500",
                                       "shot:after-playing-at-half-speed",
                                       "seek:21.9",
                                       "shot:past-the-last-pack",
                                       "mode:cdg",
                                       "seek:16.001234",
                                       "shot:in-mode-cdg",
                                       "mode:cdeg",
                                       "shot:in-mode-cdeg-again",
                                       "fullscreen",
                                       "shot:in-full-screen"},
                                      kViewport);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;

  const std::size_t demo_packs = song_packs(demo_sample_path());
  const std::map<std::string, double> times =
      expect_shots(folder, demo_sample_path(),
                   {{"start", {"cdeg", 0}},
                    {"paused", {"cdeg", 1800}},
                    {"on-a-screen-change", {"cdeg", 921}},
                    {"just-before-it", {"cdeg", 920}},
                    {"paused-at-twice-the-speed", {"cdeg", 4800}},
                    {"after-playing-at-twice-the-speed", {"cdeg", {}}},
                    {"after-a-seek-back-while-playing", {"cdeg", {}}},
                    {"after-playing-at-half-speed", {"cdeg", {}}},
                    {"past-the-last-pack", {"cdeg", demo_packs}},
                    {"in-mode-cdg", {"cdg", 4800}},
                    {"in-mode-cdeg-again", {"cdeg", 4800}},
                    {"in-full-screen", {"cdeg", 4800}}});
  expect_frames_in_time(folder);
  // Playing went on from where it was, or from where the seek took it.
  EXPECT_GT(times.at("after-playing-at-twice-the-speed"), 16.001234);
  EXPECT_GT(times.at("after-a-seek-back-while-playing"), 4.0);
  EXPECT_LT(times.at("after-a-seek-back-while-playing"), 16.0);
  EXPECT_GT(times.at("after-playing-at-half-speed"), times.at("after-a-seek-back-while-playing"));

  // Twice the size above the controls; in full screen the picture alone, three times its size.
  EXPECT_EQ(folder.shot("paused").width, 2 * 312u);
  EXPECT_EQ(folder.shot("in-full-screen").width, 3 * 312u);
  const std::vector<std::string> notes = folder.notes("steps.txt");
  EXPECT_NE(std::find(notes.begin(), notes.end(), "fullscreen stage 936x648"), notes.end());
}

// Files chosen or dropped on the page play as those from an address do (the sound among them
// whatever its place); a song without sound plays against a silent track of the song's length.
TEST(Player, PlaysChosenOrDroppedFilesAndSongsWithoutSound) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  make_sound_for(demo_sample_path(), folder.file("tone.wav"));
  const RunResult run = folder.browse(
      "play_steps.mjs",
      {"open:", "choose:" + demo_sample_path() + "," + folder.file("tone.wav"), "seek:6",
       "shot:chosen-with-sound", "choose:" + demo_sample_path(), "seek:16.001234",
       "shot:chosen-without-sound", "drop:tone.wav,demo.cdg", "seek:3.07", "shot:dropped",
       "open:cdg=demo.cdg&audio=tone.wav&t=6", "shot:opened-at-a-time",
       "open:cdg=demo.cdg&mode=cdeg", "play:400", "shot:played-without-sound"},
      kViewport);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;

  const std::map<std::string, double> times =
      expect_shots(folder, demo_sample_path(),
                   {{"chosen-with-sound", {"cdg", 1800}},
                    {"chosen-without-sound", {"cdg", 4800}},
                    {"dropped", {"cdg", 921}},
                    {"opened-at-a-time", {"cdg", 1800}},
                    {"played-without-sound", {"cdeg", {}}}});
  EXPECT_GT(times.at("played-without-sound"), 0.0);
  expect_frames_in_time(folder);
  const double song_seconds = static_cast<double>(song_packs(demo_sample_path())) / 300.0;
  for (const std::string& line : folder.notes("steps.txt")) {
    const std::vector<std::string> fields = words(line);
    if (fields.at(0) == "choose" || fields.at(0) == "drop") {
      EXPECT_EQ(fields.at(1), "ready") << line;
    }
    if (fields.at(0) == "shot") {
      // The tone is a second longer than the song, the silent track as long.
      const bool silent = fields.at(1).find("without-sound") != std::string::npos;
      EXPECT_NEAR(std::stod(fields.at(4)), song_seconds + (silent ? 0.0 : 1.0), 0.01) << line;
    }
  }
}

}  // namespace
}  // namespace tilegrab::testing
