// zip_song_test.cpp - a zipped MP3+G song plays in the page with its own sound, and a zip the
// programs refuse gets the programs' reason, naming the member and the method
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/pack_builder.hpp"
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

  // The still view, which plays no sound, unpacks the .cdg member alone; the player both.
  const RunResult still = folder.browse(
      "open_pages.mjs", {"still=cdg=song.zip&t=3.07&still", "player=cdg=song.zip"}, "400x300");
  ASSERT_EQ(still.exit_status, 0) << still.stderr_text;
  EXPECT_EQ(folder.notes("pages.txt").at(0), "still\tready\t921\t");
  EXPECT_EQ(
      still_difference(folder.shot("still"), tilegrab_snapshot(demo_sample_path(), 921, "cdg")),
      "");
  EXPECT_EQ(folder.notes("unpacked.txt"),
            (std::vector<std::string>{"still Song.cdg", "player Song.cdg Song.mp3"}));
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
  // A deflated .cdg member whose first block is of the reserved type, and two whose stated size
  // (in the central directory, where the page reads it, and the local header) is a byte off.
  const std::string deflated_member =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z: z.write('Song.cdg')\n"
      "data = bytearray(open(sys.argv[1], 'rb').read())\n"
      "entry = data.index(b'PK\\x01\\x02')\n"
      "if sys.argv[2] == 'damaged': data[30 + len('Song.cdg')] |= 0x06\n"
      "else:\n"
      "    for at in (22, entry + 24):\n"
      "        size = int.from_bytes(data[at:at + 4], 'little') + int(sys.argv[2])\n"
      "        data[at:at + 4] = size.to_bytes(4, 'little')\n"
      "open(sys.argv[1], 'wb').write(data)\n";
  for (const auto& [zip, change] :
       {std::pair{"inflate-damaged.zip", "damaged"}, std::pair{"states-more.zip", "1"},
        std::pair{"states-less.zip", "-1"}}) {
    ASSERT_NO_FATAL_FAILURE(zip_into(folder, zip, {"python3", "-c", deflated_member, zip, change}));
  }
  const std::string cdg_bytes = std::to_string(read_file(demo_sample_path()).size());
  const std::string cdg_less = std::to_string(read_file(demo_sample_path()).size() - 1);
  const std::string cdg_more = std::to_string(read_file(demo_sample_path()).size() + 1);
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
      {"inflate-damaged.zip",
       "inflate-damaged.zip: member \"Song.cdg\": its deflate data is damaged"},
      {"states-more.zip", "states-more.zip: member \"Song.cdg\": it unpacks to " + cdg_bytes +
                              " bytes, fewer than the " + cdg_more + " it states"},
      {"states-less.zip", "states-less.zip: member \"Song.cdg\": it unpacks to more than the " +
                              cdg_less + " bytes it states"},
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

// Zipped songs opened all at once each unpack their own members and check each one against its
// own CRC-32, deflated and stored: in Node, where the package has no workers, every member of
// every song unpacks on one thread, side by side.
TEST(ZippedSong, SongsOpenedTogetherEachGetTheirOwnMembers) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("One.cdg", demo_sample_path());
  write_file(folder.file("Two.cdg"), colour_each_second(3));
  // Noise, which deflate barely shrinks: each sound inflates in many pieces, the songs' in turns.
  // The first is long enough (a minute, 11 MB) that the others unpack while it does.
  for (const auto& [sound, seconds] : {std::pair{"One.wav", "60"}, std::pair{"Two.wav", "15"}}) {
    const RunResult made =
        run_program("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                               std::string("anoisesrc=colour=pink:duration=") + seconds, "-ac", "2",
                               folder.file(sound)});
    ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
  }
  ASSERT_NO_FATAL_FAILURE(
      zip_into(folder, "one.zip", {"zip", "-q", "one.zip", "One.cdg", "One.wav"}));
  ASSERT_NO_FATAL_FAILURE(
      zip_into(folder, "two.zip", {"zip", "-q", "two.zip", "Two.cdg", "Two.wav"}));
  ASSERT_NO_FATAL_FAILURE(
      zip_into(folder, "stored.zip", {"zip", "-q", "-0", "stored.zip", "Two.cdg", "Two.wav"}));
  std::vector<std::string> arguments{std::string(TILEGRAB_WEB_TESTS_DIR) + "/open_in_node.mjs",
                                     web_dist_dir() + "/package"};
  for (const char* song : {"one.zip", "two.zip", "stored.zip", "One.cdg"}) {
    arguments.push_back(folder.file(song));
  }
  const RunResult run = run_program("node", arguments);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::string one = std::to_string(song_packs(demo_sample_path())) + " " +
                          std::to_string(read_file(folder.file("One.wav")).size());
  const std::string two = std::to_string(song_packs(folder.file("Two.cdg"))) + " " +
                          std::to_string(read_file(folder.file("Two.wav")).size());
  EXPECT_EQ(run.stdout_text, "one.zip " + one + "\ntwo.zip " + two + "\nstored.zip " + two +
                                 "\nOne.cdg " + std::to_string(song_packs(demo_sample_path())) +
                                 " -\n");
}

// A zipped song whose sound is damaged (its CRC-32 is not that of its data) shows its pictures,
// which need no sound, and says what is wrong with the sound, as the still view shows them too:
// a WAV, unpacked whole before it plays, and an MP3, which Chromium plays as it inflates and
// stops once the inflating finds it damaged.
TEST(ZippedSong, ADamagedSoundIsToldAndThePicturesPlayWithoutIt) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("Song.cdg", demo_sample_path());
  make_sound_for(demo_sample_path(), folder.file("Song.wav"));
  const RunResult encoded = run_program(
      "ffmpeg", {"-v", "error", "-y", "-i", folder.file("Song.wav"), folder.file("Song.mp3")});
  ASSERT_EQ(encoded.exit_status, 0) << encoded.stderr_text;
  for (const std::string sound : {"Song.wav", "Song.mp3"}) {
    SCOPED_TRACE(sound);
    // The sound's CRC-32 in the central directory, where the page reads it, made wrong.
    ASSERT_NO_FATAL_FAILURE(
        zip_into(folder, "song.zip",
                 {"python3", "-c",
                  "import sys, zipfile\n"
                  "with zipfile.ZipFile('song.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.write('Song.cdg'); z.write(sys.argv[1])\n"
                  "data = bytearray(open('song.zip', 'rb').read())\n"
                  "entry = data.index(b'PK\\x01\\x02', data.index(b'PK\\x01\\x02') + 4)\n"
                  "data[entry + 16] ^= 0xff\n"
                  "open('song.zip', 'wb').write(data)\n",
                  sound}));
    const RunResult run = folder.browse(
        "play_steps.mjs", {"open:cdg=song.zip", "message", "seek:3.07", "shot:picture"});
    TILEGRAB_SKIP_WITHOUT_BROWSER(run);
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    const std::vector<std::string> notes = folder.notes("steps.txt");
    ASSERT_EQ(notes.size(), 2u) << ::testing::PrintToString(notes);
    EXPECT_EQ(notes[0], "message song.zip: member \"" + sound +
                            "\": its CRC-32 is not that of its data: the member is damaged; the "
                            "pictures play without it");
    std::istringstream fields(notes[1]);
    std::string word, name;
    double time = 0, duration = 0;
    std::size_t shown = 0;
    fields >> word >> name >> time >> shown >> duration;
    EXPECT_EQ(shown, 921u) << notes[1];
    EXPECT_NEAR(duration, static_cast<double>(song_packs(demo_sample_path())) / 300.0, 0.05)
        << "the silent track, as long as the song: " << notes[1];
    EXPECT_EQ(scaled_difference(folder.shot("picture"),
                                tilegrab_snapshot(demo_sample_path(), 921, "cdg")),
              "");

    const RunResult still =
        folder.browse("open_pages.mjs", {"still=cdg=song.zip&t=3.07&still"}, "400x300");
    ASSERT_EQ(still.exit_status, 0) << still.stderr_text;
    EXPECT_EQ(folder.notes("pages.txt").at(0), "still\tready\t921\t");
  }
}

}  // namespace
}  // namespace tilegrab::testing
