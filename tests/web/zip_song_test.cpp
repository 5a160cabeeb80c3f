// zip_song_test.cpp - a zipped MP3+G song plays in the page with its own sound, and a zip the
// programs refuse gets the programs' reason, naming the member and the method
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "web_page.hpp"

namespace tilegrab::testing {
namespace {

// Runs `command`, which makes `zip` of files of `folder`, inside the folder, so that the members
// have no folder in their names.
void zip_into(const PlayerFolder& folder, const std::string& zip,
              const std::vector<std::string>& command) {
  std::vector<std::string> arguments{"-c", "cd \"$0\" && exec \"$@\"", folder.file("")};
  arguments.insert(arguments.end(), command.begin(), command.end());
  const RunResult made = run_program("sh", arguments);
  ASSERT_EQ(made.exit_status, 0) << zip << ": " << made.stderr_text;
}

// A zip opened from its address plays its .cdg with its own sound (the tone, a second longer
// than the song), seeks to the snapshot, and a dropped zip does the same, the queue naming it
// with its sound's title and artist; its still view is the snapshot.
TEST(ZippedSong, PlaysWithItsOwnSoundAndShowsTheSnapshot) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("Song.cdg", demo_sample_path());
  make_sound_for(demo_sample_path(), folder.file("tone.wav"));
  const RunResult tagged =
      run_program("ffmpeg", {"-v", "error", "-y", "-i", folder.file("tone.wav"), "-metadata",
                             "title=Pixels in a Row", "-metadata", "artist=The Tiles",
                             folder.file("Song.mp3")});
  ASSERT_EQ(tagged.exit_status, 0) << tagged.stderr_text;
  ASSERT_NO_FATAL_FAILURE(
      zip_into(folder, "song.zip", {"zip", "-q", "song.zip", "Song.cdg", "Song.mp3"}));
  const RunResult run = folder.browse(
      "play_steps.mjs", {"open:cdg=song.zip&mode=cdeg", "seek:6", "shot:opened",
                         "open:", "drop:song.zip", "seek:3.07", "shot:dropped", "tags"});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const double seconds = static_cast<double>(song_packs(demo_sample_path())) / 300.0 + 1.0;
  const std::vector<std::string> notes = folder.notes("steps.txt");
  // The queue: the zip given by address, kept across the page's reload, and the dropped one.
  ASSERT_EQ(notes.size(), 5u) << ::testing::PrintToString(notes);
  EXPECT_EQ(notes[1], "drop ready ");
  EXPECT_EQ(notes[3], "tags Pixels in a Row — The Tiles");
  EXPECT_EQ(notes[4], "tags Pixels in a Row — The Tiles");
  for (const auto& [line, name, packs, mode] : {std::tuple{notes[0], "opened", 1800, "cdeg"},
                                                std::tuple{notes[2], "dropped", 921, "cdg"}}) {
    std::istringstream fields(line);
    std::string word, shot_name;
    double time = 0, duration = 0;
    std::size_t shown = 0;
    fields >> word >> shot_name >> time >> shown >> duration;
    EXPECT_EQ(shown, static_cast<std::size_t>(packs)) << line;
    EXPECT_NEAR(duration, seconds, 0.05) << "the zip's own sound: " << line;
    EXPECT_EQ(
        scaled_difference(folder.shot(name), tilegrab_snapshot(demo_sample_path(), packs, mode)),
        "");
  }

  const RunResult still =
      folder.browse("open_pages.mjs", {"still=cdg=song.zip&t=3.07&still"}, "400x300");
  ASSERT_EQ(still.exit_status, 0) << still.stderr_text;
  EXPECT_EQ(folder.notes("pages.txt").at(0), "still\tready\t921\t");
  EXPECT_EQ(
      still_difference(folder.shot("still"), tilegrab_snapshot(demo_sample_path(), 921, "cdg")),
      "");
}

// The zips the programs refuse, refused in the page for the same reasons in the same words.
TEST(ZippedSong, ARefusedZipGetsTheProgramsReason) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("Song.cdg", demo_sample_path());
  folder.link("Other.cdg", demo_sample_path());
  make_sound_for(demo_sample_path(), folder.file("Song.mp3"));
  ASSERT_NO_FATAL_FAILURE(zip_into(
      folder, "deflate64.zip",
      {"7zz", "a", "-bso0", "-tzip", "-mm=Deflate64", "deflate64.zip", "Song.cdg", "Song.mp3"}));
  ASSERT_NO_FATAL_FAILURE(
      zip_into(folder, "secret.zip", {"zip", "-q", "-P", "karaoke", "secret.zip", "Song.cdg"}));
  ASSERT_NO_FATAL_FAILURE(
      zip_into(folder, "two.zip", {"zip", "-q", "two.zip", "Song.cdg", "Other.cdg"}));
  ASSERT_NO_FATAL_FAILURE(zip_into(folder, "sound.zip", {"zip", "-q", "sound.zip", "Song.mp3"}));
  // A .cdg member stating 65 MiB, deflated to a few kilobytes: over the cap before a byte of it
  // is unpacked.
  ASSERT_NO_FATAL_FAILURE(
      zip_into(folder, "big.zip",
               {"python3", "-c",
                "import zipfile; zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_DEFLATED)"
                ".writestr('Big.cdg', bytes(65 << 20))"}));
  // A stored member with one byte of its data changed.
  ASSERT_NO_FATAL_FAILURE(
      zip_into(folder, "stored.zip", {"zip", "-q", "-0", "stored.zip", "Song.cdg"}));
  std::vector<std::uint8_t> damaged = read_file(folder.file("stored.zip"));
  damaged.at(1000) ^= 0xff;
  write_file(folder.file("damaged.zip"), damaged);
  // The first half of a zip: no central directory.
  const std::vector<std::uint8_t> whole = read_file(folder.file("two.zip"));
  write_file(folder.file("cut.zip"), {whole.data(), whole.size() / 2});

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"deflate64.zip",
       "deflate64.zip: member \"Song.cdg\": compressed with Deflate64 (zip method 9), which "
       "tilegrab cannot unpack; unzip or 7z can, and zip packs the files again with deflate"},
      {"secret.zip",
       "secret.zip: member \"Song.cdg\": it is encrypted, and tilegrab reads no encrypted member"},
      {"two.zip",
       "two.zip: the zip holds 2 .cdg files, and a song is one: \"Song.cdg\", "
       "\"Other.cdg\""},
      {"sound.zip", "sound.zip: the zip holds no .cdg file, only 1 other file: \"Song.mp3\""},
      {"big.zip",
       "big.zip: member \"Big.cdg\": it would unpack to 68157440 bytes, over the limit of "
       "67108864 (64 MiB) for a .cdg file"},
      {"damaged.zip",
       "damaged.zip: member \"Song.cdg\": its CRC-32 is not that of its data: the member is "
       "damaged"},
      {"cut.zip", "cut.zip: no central directory at its end: the archive is cut short, or damaged"},
  };
  std::vector<std::string> pages;
  for (const auto& [zip, message] : cases) {
    pages.push_back(zip + "=cdg=" + zip);
  }
  const RunResult run = folder.browse("open_pages.mjs", pages);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> notes = folder.notes("pages.txt");
  ASSERT_EQ(notes.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    EXPECT_EQ(notes[index], cases[index].first + "\tfailed\t\t" + cases[index].second);
  }
}

}  // namespace
}  // namespace tilegrab::testing
