// night_test.cpp - a night of songs in the page: the queue plays through with the pause screen
// between songs and survives a reload, the singers' screen shows the host's screen pixel for
// pixel, and every key does what it says
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "web_page.hpp"

namespace tilegrab::testing {
namespace {

constexpr const char* kViewport = "1000x700";

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) {
    fields.push_back(field);
  }
  return fields;
}

// The lines of the run's notes that start with `kind`.
std::vector<std::string> lines_of(const PlayerFolder& folder, const std::string& kind) {
  std::vector<std::string> found;
  for (const std::string& line : folder.notes("steps.txt")) {
    if (line.rfind(kind + " ", 0) == 0 || line == kind) {
      found.push_back(line);
    }
  }
  return found;
}

// Three short songs of a colour each second, listed in list.txt.
void three_songs(const PlayerFolder& folder) {
  write_file(folder.file("one.cdg"), colour_each_second(1));
  write_file(folder.file("two.cdg"), colour_each_second(2));
  write_file(folder.file("three.cdg"), colour_each_second(1));
  const std::string list = "# tonight\none.cdg\n\ntwo.cdg\nthree.cdg\n";
  write_file(folder.file("list.txt"),
             {reinterpret_cast<const std::uint8_t*>(list.data()), list.size()});
}

// The queue of a list plays through, the pause screen naming the next song between songs; it can
// be reordered and pruned, and a reload brings it back as it was left.
TEST(Night, TheQueuePlaysThroughWithThePauseScreenAndSurvivesAReload) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  three_songs(folder);
  const RunResult run = folder.browse(
      "play_steps.mjs",
      {"open:list=list.txt", "set:pause=1", "queue", "through:20000", "reload", "queue",
       "note:reloaded", "click:button[aria-label=\"Move three.cdg up\"]",
       "click:button[aria-label=\"Remove one.cdg from the queue\"]", "queue", "reload", "queue"},
      kViewport);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> queues = lines_of(folder, "queue");
  ASSERT_EQ(queues.size(), 4u);
  EXPECT_EQ(queues[0], "queue one.cdg two.cdg three.cdg");
  EXPECT_EQ(queues[1], "queue one.cdg two.cdg three.cdg");
  EXPECT_EQ(queues[2], "queue three.cdg two.cdg");
  EXPECT_EQ(queues[3], "queue three.cdg two.cdg");
  const std::vector<std::string> through = lines_of(folder, "through");
  ASSERT_EQ(through.size(), 1u);
  EXPECT_EQ(through[0],
            "through one.cdg:song one.cdg:next-up=two.cdg two.cdg:song two.cdg:next-up=three.cdg "
            "three.cdg:song");
  // Reloaded on the song that was on, at its start.
  const std::vector<std::string> reloaded = words(lines_of(folder, "note").at(0));
  EXPECT_EQ(reloaded.at(6), "three.cdg") << lines_of(folder, "note").at(0);
  EXPECT_EQ(reloaded.at(3), "0");
}

// The next song of the queue is opened ahead of its turn, while the song before it plays (these
// are short enough to be in their last seconds from the start), and it alone: a song held ahead
// that is taken out of the queue is let go for the new next one, which plays after the pause.
TEST(Night, TheNextSongAloneIsOpenedAheadOfItsTurn) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  std::string list;
  for (const auto& [name, seconds] :
       {std::pair{"one", 1}, std::pair{"two", 2}, std::pair{"three", 1}}) {
    const std::string song = name + std::string(".cdg");
    write_file(folder.file(song), colour_each_second(static_cast<std::size_t>(seconds)));
    make_sound_for(folder.file(song), folder.file(name + std::string(".wav")));
    const RunResult zipped = run_program(
        "sh",
        {"-c", "cd \"$0\" && zip -q \"$1.zip\" \"$1.cdg\" \"$1.wav\"", folder.file(""), name});
    ASSERT_EQ(zipped.exit_status, 0) << zipped.stderr_text;
    list += name + std::string(".zip\n");
  }
  write_file(folder.file("list.txt"),
             {reinterpret_cast<const std::uint8_t*>(list.data()), list.size()});
  const RunResult run = folder.browse("play_steps.mjs",
                                      {"open:list=list.txt", "fetched:two.zip",
                                       "click:button[aria-label=\"Remove two.zip from the queue\"]",
                                       "fetched:three.zip", "set:pause=1", "through:20000"},
                                      kViewport);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(
      lines_of(folder, "fetched"),
      (std::vector<std::string>{"fetched one.zip two.zip", "fetched one.zip two.zip three.zip"}));
  EXPECT_EQ(
      lines_of(folder, "through"),
      std::vector<std::string>{"through one.zip:song one.zip:next-up=three.zip three.zip:song"});
}

// A song's sound plays from an object URL of the page's, which goes with the song: when the next
// song starts, and when the song playing is taken out of the queue.
TEST(Night, ASongGoneTakesItsObjectUrlWithIt) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  three_songs(folder);
  const RunResult run =
      folder.browse("play_steps.mjs",
                    {"open:list=list.txt", "keepurl", "key:n", "stop", "keepurl", "urls",
                     "click:button[aria-label=\"Remove two.cdg from the queue\"]", "urls"},
                    kViewport);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(lines_of(folder, "urls"),
            (std::vector<std::string>{"urls revoked live", "urls revoked revoked"}));
}

// The singers' screen shows what the host's shows, pixel for pixel: after seeks, after playing,
// across a change of song and on the pause screen between songs.
TEST(Night, TheSingersScreenShowsTheHostsScreen) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  write_file(folder.file("one.cdg"), colour_each_second(2));
  const std::string list = "demo.cdg\none.cdg\n";
  write_file(folder.file("list.txt"),
             {reinterpret_cast<const std::uint8_t*>(list.data()), list.size()});
  const RunResult run =
      folder.browse("play_steps.mjs",
                    {"open:list=list.txt", "singers", "seek:3.07", "shot:sought", "seek:6",
                     "shot:six", "play:300", "shot:played", "key:n", "stop", "seek:1.5",
                     "shot:next-song", "key:ArrowLeft", "shot:back", "open:list=list.txt",
                     "set:pause=5", "seek:20.5", "until:next-up", "shot:pause-screen"},
                    kViewport);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> shots = lines_of(folder, "shot");
  const std::vector<std::string> singers = lines_of(folder, "singers");
  ASSERT_EQ(shots.size(), 6u);
  ASSERT_EQ(singers.size(), shots.size());
  for (std::size_t index = 0; index < shots.size(); ++index) {
    const std::vector<std::string> shot = words(shots[index]);
    const std::vector<std::string> seen = words(singers[index]);
    SCOPED_TRACE(shots[index] + " / " + singers[index]);
    EXPECT_EQ(seen.at(4), "same");
    if (shot.at(1) == "pause-screen") {
      EXPECT_EQ(seen.at(3), "next-up");
      continue;
    }
    EXPECT_EQ(seen.at(2), shot.at(3));
    const std::string song = index < 3 ? demo_sample_path() : folder.file("one.cdg");
    const DecodedPng snapshot = tilegrab_snapshot(song, std::stoul(shot.at(3)), "cdg");
    EXPECT_EQ(scaled_difference(folder.shot(shot.at(1)), snapshot), "");
    EXPECT_EQ(scaled_difference(folder.shot(shot.at(1) + "-singers"), snapshot), "");
  }
  EXPECT_EQ(words(shots[0]).at(3), "921");
  EXPECT_EQ(words(shots[3]).at(3), "450");
  EXPECT_EQ(words(shots[4]).at(3), "0");
}

// Space plays and pauses, the arrows go 5 s back and forward, N plays the next song, F shows the
// picture in full screen; every control has a name for screen readers. The empty page's button
// opens songs (two .cdg files at once are two songs), and a file that is no song, chosen while
// one plays, leaves it playing.
TEST(Night, EveryKeyDoesWhatItSays) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  write_file(folder.file("one.cdg"), colour_each_second(2));
  write_file(folder.file("noise.mp3"), std::vector<std::uint8_t>(5000, 0x5a));
  const RunResult run =
      folder.browse("play_steps.mjs",
                    {"open:",
                     "unlabelled",
                     "button:open-songs:" + demo_sample_path() + "," + folder.file("one.cdg"),
                     "queue",
                     "key:Space",
                     "note:space",
                     "choose:" + folder.file("noise.mp3"),
                     "wait:300",
                     "note:after-noise",
                     "key:Space",
                     "note:space-again",
                     "seek:10",
                     "key:ArrowRight",
                     "note:right",
                     "key:ArrowLeft",
                     "key:ArrowLeft",
                     "note:left",
                     "key:n",
                     "stop",
                     "note:n",
                     "key:f",
                     "note:f"},
                    kViewport);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(lines_of(folder, "unlabelled"), std::vector<std::string>{"unlabelled"});
  EXPECT_EQ(lines_of(folder, "button"), std::vector<std::string>{"button ready "});
  EXPECT_EQ(lines_of(folder, "queue"), std::vector<std::string>{"queue demo.cdg one.cdg"});
  const std::vector<std::string> chosen = lines_of(folder, "choose");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].rfind("choose failed noise.mp3: the file is not CD+G", 0), 0u) << chosen[0];
  const std::vector<std::string> notes = lines_of(folder, "note");
  ASSERT_EQ(notes.size(), 7u);
  const auto field = [&](std::size_t note, std::size_t index) {
    return words(notes[note]).at(index);
  };
  EXPECT_EQ(field(0, 5), "playing");
  EXPECT_EQ(field(1, 5), "playing") << "the song plays on after a file that is no song";
  EXPECT_GT(std::stod(field(1, 2)), std::stod(field(0, 2)));
  EXPECT_EQ(field(1, 6), "demo.cdg");
  EXPECT_EQ(field(2, 5), "paused");
  EXPECT_EQ(field(3, 2), "15");
  EXPECT_EQ(field(3, 3), std::to_string(packs_at_microseconds(15'000'000)));
  EXPECT_EQ(field(4, 2), "5");
  EXPECT_EQ(field(5, 6), "one.cdg");
  EXPECT_EQ(field(6, 7), "stage");
}

// Several songs chosen at once with their sounds: each takes the sound of its name, in any case,
// by the programs' rule; one song chosen with a sound of another name takes it, as a zip's pair.
TEST(Night, ChosenSongsTakeTheSoundsOfTheirNames) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  write_file(folder.file("one.cdg"), colour_each_second(2));
  make_sound_for(demo_sample_path(), folder.file("demo.wav"));
  make_sound_for(folder.file("one.cdg"), folder.file("ONE.wav"));
  make_sound_for(folder.file("one.cdg"), folder.file("other.wav"));
  const RunResult run = folder.browse(
      "play_steps.mjs",
      {"open:",
       "choose:" + folder.file("ONE.wav") + "," + demo_sample_path() + "," +
           folder.file("one.cdg") + "," + folder.file("demo.wav"),
       "shot:demo", "key:n", "stop", "shot:one",
       "choose:" + folder.file("one.cdg") + "," + folder.file("other.wav"), "shot:alone"},
      kViewport);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> shots = lines_of(folder, "shot");
  ASSERT_EQ(shots.size(), 3u);
  const double demo_seconds = static_cast<double>(song_packs(demo_sample_path())) / 300.0 + 1.0;
  EXPECT_NEAR(std::stod(words(shots[0]).at(4)), demo_seconds, 0.01) << shots[0];
  EXPECT_NEAR(std::stod(words(shots[1]).at(4)), 3.0, 0.01) << shots[1];
  EXPECT_NEAR(std::stod(words(shots[2]).at(4)), 3.0, 0.01) << shots[2];
}

}  // namespace
}  // namespace tilegrab::testing
