// zipped_video_test.cpp - tilegrab-video on a zipped song: its sound from the zip, --audio above
// it, and the failures of a zip's sound, each naming the member
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

// Packs songs and sounds into small zips in a temporary folder, runs tilegrab-video there with
// relative paths, and checks the video or the error report that comes out. The first two tests
// expect success and tell which sound was used by its length, so the tones in one zip differ in
// seconds. The parameterized test covers failures: each case builds its zip, names an output, and
// gives the message and hint lines expected on stderr. Every failing run must exit with this
// status and leave the folder's listing as it was before.
constexpr int kFailed = 101;
// 512 << 20 is 536870912 bytes, the figure spelled out in the over-the-limit message below; the
// two must change together. One more than this still fits in 32 bits.
constexpr std::uint32_t kSoundLimit = 512U << 20;

// A second that turns from red to green half-way.
std::vector<std::uint8_t> small_song() {
  // The stream is 1 + 149 + 1 + 149 = 300 packs, one second at 300 packs a second. The preset is
  // pack 150, counted from 0, so the switch to color 1 falls at 0.5 s.
  PackStream stream;
  stream.add(load_color_table_low(EightColors{Rgb{15, 0, 0}, Rgb{0, 15, 0}}));
  stream.add_repeated(empty_pack(), 149).add(memory_preset(1)).add_repeated(empty_pack(), 149);
  return stream.bytes();
}

std::vector<std::uint8_t> tone(double seconds) {
  const TempDir dir;
  write_tone(dir.file("tone.mp3"), seconds);
  // The bytes are read into the returned vector before `dir` goes out of scope, so callers need no
  // file of their own.
  return read_file(dir.file("tone.mp3"));
}

// The same video whether the pair is zipped or given as two files (but for the record of what it
// was made from); the sound is the MP3 named like the .cdg, not the other one.
TEST(ZippedVideo, IsTheVideoOfItsPairWithTheSoundNamedLikeTheCdg) {
  const TempDir dir;
  write_file(dir.file("Song.cdg"), small_song());
  write_file(dir.file("Song.mp3"), tone(2.0));
  // The wrong sound comes first and lasts 0.5 s against 2.0 s, so taking the first MP3 would fail
  // the duration check below. The .cdg is in capitals, so the match has to ignore case.
  write_file(dir.file("song.zip"),
             crafted_zip({{.name = "Karaoke/Other.mp3", .content = tone(0.5)},
                          {.name = "Karaoke/SONG.CDG", .content = small_song()},
                          {.name = "Karaoke/Song.mp3", .content = tone(2.0)}}));
  const RunResult zipped = run_tilegrab_video({"song.zip", "zipped.mp4"}, dir.path());
  ASSERT_EQ(zipped.exit_status, 0) << zipped.stderr_text;
  const RunResult pair =
      run_tilegrab_video({"--audio", "Song.mp3", "Song.cdg", "pair.mp4"}, dir.path());
  ASSERT_EQ(pair.exit_status, 0) << pair.stderr_text;

  const MediaDurations durations = media_durations(dir.file("zipped.mp4"));
  EXPECT_EQ(durations.audio_codec, "mp3");
  // The tolerance leaves room for MP3 padding yet is far too small to let the 0.5 s tone pass.
  EXPECT_NEAR(durations.audio, 2.0, 0.1);
  EXPECT_EQ(stream_hashes(dir.file("zipped.mp4")), stream_hashes(dir.file("pair.mp4")))
      << "the zipped pair gives another video";
}

// With --audio the zip's own sound is never read: a damaged one does not fail the run.
TEST(ZippedVideo, AudioOptionWinsOverTheZipsSound) {
  const TempDir dir;
  write_file(dir.file("tone.mp3"), tone(1.5));
  // The same kind of entry makes the DamagedSound case below fail, so success here shows that the
  // bad member was passed over; the 1.5 s length then shows that the named file was used.
  write_file(dir.file("song.zip"),
             crafted_zip({{.name = "Song.cdg", .content = small_song()},
                          {.name = "Song.mp3", .content = tone(0.5), .wrong_crc = true}}));
  const RunResult result =
      run_tilegrab_video({"--audio", "tone.mp3", "song.zip", "out.mp4"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_NEAR(media_durations(dir.file("out.mp4")).audio, 1.5, 0.1);
}

struct ZippedFailure {
  const char* name;
  // Holding a function keeps registration cheap: listing or filtering the tests makes no tones.
  std::function<std::vector<ZipEntry>()> entries;  // of song.zip, made when the test runs
  std::string output;
  std::string message;  // the report's message line, or its start when it ends with "..."
  std::string hint;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct.
void PrintTo(const ZippedFailure& test, std::ostream* out) {
  *out << test.name;
}

class ZippedVideoFailure : public ::testing::TestWithParam<ZippedFailure> {};

TEST_P(ZippedVideoFailure, OneReportNamingTheMemberAndNothingLeft) {
  const ZippedFailure& test = GetParam();
  const TempDir dir;
  write_file(dir.file("song.zip"), crafted_zip(test.entries()));
  // Listed after the zip is written and before the run, so a partial or temporary file left in the
  // folder shows up as a difference.
  const std::vector<std::string> before = folder_entries(dir.path());
  const RunResult result = run_tilegrab_video({"song.zip", test.output}, dir.path());
  EXPECT_EQ(result.exit_status, kFailed) << result.stderr_text;
  const std::string message = message_line(result.stderr_text);
  if (test.message.ends_with("...")) {
    // Dropping the three dots leaves the prefix: "read audio file: ..." accepts whatever follows
    // "read audio file: ".
    EXPECT_TRUE(message.starts_with(test.message.substr(0, test.message.size() - 3))) << message;
  } else {
    EXPECT_EQ(message, test.message);
  }
  EXPECT_EQ(hint_line(result.stderr_text), test.hint);
  EXPECT_EQ(folder_entries(dir.path()), before) << "a failed run leaves no file";
}

ZipEntry song_entry() {
  return {.name = "Song.cdg", .content = small_song()};
}
// The zip appears without a folder because the run gets it as a relative path.
const std::string kSoundHint = R"(audio: "song.zip", member "Song.mp3")";

INSTANTIATE_TEST_SUITE_P(
    EachFailure, ZippedVideoFailure,
    ::testing::Values(
        ZippedFailure{"DamagedSound",
                      [] {
                        return std::vector<ZipEntry>{
                            song_entry(),
                            {.name = "Song.mp3", .content = tone(0.5), .wrong_crc = true}};
                      },
                      "out.mp4", "unpack zip member: CRC error", kSoundHint},
        ZippedFailure{"SoundThatIsNoMedia",
                      [] {
                        return std::vector<ZipEntry>{
                            song_entry(),
                            {.name = "Song.mp3", .content = std::vector<std::uint8_t>(500, 7)}};
                      },
                      "out.mp4", "read audio file: ...", kSoundHint},
        ZippedFailure{"EmptySound",
                      [] {
                        return std::vector<ZipEntry>{song_entry(), {.name = "Song.mp3"}};
                      },
                      "out.mp4", "read audio file: the file is empty", kSoundHint},
        ZippedFailure{"SoundOverTheLimit",
                      [] {
                        // Just the stated size is over the limit; the content is a half-second
                        // tone, so the test needs no huge file. 536870912 + 1 gives the 536870913
                        // in the message.
                        return std::vector<ZipEntry>{song_entry(),
                                                     {.name = "Song.mp3",
                                                      .content = tone(0.5),
                                                      .stated_size = kSoundLimit + 1}};
                      },
                      "out.mp4",
                      "unpack zip member: it would unpack to 536870913 bytes, over the limit of "
                      "536870912 (512 MiB) for a sound file",
                      kSoundHint},
        ZippedFailure{"SoundsTheNameDoesNotTell",
                      [] {
                        // Neither name matches Song.cdg. In the first test a second MP3 does no
                        // harm, because there one of the two shares the song's name.
                        return std::vector<ZipEntry>{song_entry(),
                                                     {.name = "A.mp3", .content = tone(0.5)},
                                                     {.name = "B.mp3", .content = tone(0.5)}};
                      },
                      "out.mp4",
                      "the zip holds 2 .mp3 files, and the .cdg's name does not tell which is its "
                      "sound: \"A.mp3\", \"B.mp3\"",
                      R"(input: "song.zip")"},
        ZippedFailure{
            "CdgThatIsAnMp3",
            [] { return std::vector<ZipEntry>{{.name = "Song.cdg", .content = tone(0.5)}}; },
            "out.mp4", "the song looks like an MP3 file, not CD+G graphics",
            R"(input: "song.zip", member "Song.cdg")"},
        ZippedFailure{"OutputOverTheZip",
                      [] {
                        // Song and sound are both good here, which leaves the output path, equal
                        // to the input's, as the cause of the failure.
                        return std::vector<ZipEntry>{song_entry(),
                                                     {.name = "Song.mp3", .content = tone(0.5)}};
                      },
                      "song.zip", "output file is an input file", R"(output: "song.zip")"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tilegrab::testing
