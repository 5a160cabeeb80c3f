// whole_outputs_test.cpp - every output of either program reaches its name whole: under two runs
// at once into the same names, under the longest names a folder takes, and over an older file,
// whose permissions it keeps
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kOk = 0;
constexpr std::size_t kHolds = 300;
// The longest name Linux file systems take.
constexpr std::size_t kNameMax = 255;

// The names in `folder` but `except`.
std::vector<std::string> outputs_in(const std::string& folder,
                                    const std::vector<std::string>& except) {
  std::vector<std::string> names;
  for (const std::string& name : folder_entries(folder)) {
    if (std::find(except.begin(), except.end(), name) == except.end()) {
      names.push_back(name);
    }
  }
  return names;
}

// Two runs of two songs with the same hold starts write the same names in the same folder at
// the same time, again and again: each name ends with the whole frame of one run or the other,
// never a mixture, and no temporary file is left.
TEST(TwoRunsAtOnce, IntoOneOutBaseLeaveEveryFrameWholeFromOneOfThem) {
  const TempDir songs;
  const std::vector<std::string> names{"a.cdg", "b.cdg"};
  std::vector<TempDir> alone(names.size());
  for (std::size_t song = 0; song < names.size(); ++song) {
    write_file(songs.file(names[song]),
               held_screens_of_tiles(kHolds, static_cast<std::uint32_t>(song)).bytes());
    const RunResult result =
        run_tilegrab({songs.file(names[song]), "f", "--held-frames", "3"}, alone[song].path());
    ASSERT_EQ(result.exit_status, kOk) << result.stderr_text;
  }
  const std::vector<std::string> frames = folder_entries(alone[0].path());
  ASSERT_EQ(frames.size(), kHolds - 1);
  ASSERT_EQ(folder_entries(alone[1].path()), frames);
  // Each run's frames, read whole by libpng; a file equal to one of them is a whole PNG too.
  std::vector<std::vector<std::vector<std::uint8_t>>> expected(names.size());
  for (std::size_t song = 0; song < names.size(); ++song) {
    for (const std::string& name : frames) {
      expected[song].push_back(read_file(alone[song].file(name)));
      DecodedPng image;
      std::string error;
      ASSERT_TRUE(decode_png(expected[song].back(), image, error)) << name << ": " << error;
    }
  }

  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const TempDir together;
    std::vector<pid_t> runs;
    for (std::size_t song = 0; song < names.size(); ++song) {
      runs.push_back(start_program(tilegrab_binary(),
                                   {songs.file(names[song]), "f", "--held-frames", "3"},
                                   "/dev/null", together.path()));
    }
    for (const pid_t run : runs) {
      int status = 0;
      ASSERT_EQ(::waitpid(run, &status, 0), run);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kOk) << status;
    }
    ASSERT_EQ(folder_entries(together.path()), frames)
        << "a frame is missing, or a temporary file left";
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
      const std::vector<std::uint8_t> file = read_file(together.file(frames[frame]));
      ASSERT_TRUE(file == expected[0][frame] || file == expected[1][frame])
          << frames[frame] << " is no whole frame of either run";
    }
  }
}

// A name of 248 to 255 bytes, where the temporary name beside it would be longer if it were not
// cut to fit: each output is made, and nothing else is left.
TEST(LongestNames, TakeEveryOutput) {
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song());
  for (std::size_t length = kNameMax - 7; length <= kNameMax; ++length) {
    SCOPED_TRACE(length);
    const std::string video = std::string(length - 4, 'v') + ".mp4";
    const RunResult made = run_tilegrab_video({"song.cdg", video}, dir.path());
    EXPECT_EQ(made.exit_status, kOk) << made.stderr_text;
    EXPECT_GT(media_durations(dir.file(video)).video, 0.9);
  }
  const std::string snapshot = std::string(kNameMax - 4, 's') + ".png";
  const RunResult shot = run_tilegrab({"song.cdg", snapshot, "300"}, dir.path());
  EXPECT_EQ(shot.exit_status, kOk) << shot.stderr_text;
  EXPECT_EQ(read_png(dir.file(snapshot)).pixels.size(), 312U * 216U * 3U);
  // "_0000000.png" after the base, the first screen's frame: a name of 255 bytes.
  const std::string frame = std::string(kNameMax - 12, 'h') + "_0000000.png";
  const RunResult held =
      run_tilegrab({"song.cdg", std::string(kNameMax - 12, 'h'), "--held-frames", "0"}, dir.path());
  EXPECT_EQ(held.exit_status, kOk) << held.stderr_text;
  EXPECT_EQ(read_png(dir.file(frame)).pixels.size(), 312U * 216U * 3U);
  EXPECT_EQ(outputs_in(dir.path(), {"song.cdg", snapshot, frame}).size(), 8U)
      << "the eight videos, and nothing else";
}

// An output that replaces a file keeps that file's permissions (here 0600 under a umask that
// would give 0644), whichever program writes it.
TEST(ReplacedOutput, KeepsItsPermissions) {
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song());
  constexpr mode_t kPrivate = 0600;
  const std::vector<std::pair<std::string, std::string>> runs{
      {"out.mp4", R"("$TILEGRAB_VIDEO" song.cdg out.mp4)"},
      {"out.png", R"("$TILEGRAB" song.cdg out.png 300)"},
      {"f_0000000.png", R"("$TILEGRAB" song.cdg f --held-frames 0)"}};
  for (const auto& [output, command] : runs) {
    SCOPED_TRACE(output);
    write_file(dir.file(output), std::vector<std::uint8_t>{'o', 'l', 'd'});
    ASSERT_EQ(::chmod(dir.file(output).c_str(), kPrivate), 0);
    const RunResult result = run_shell_script("umask 022 && " + command, dir.path());
    ASSERT_EQ(result.exit_status, kOk) << result.stderr_text;
    struct stat status {};
    ASSERT_EQ(::stat(dir.file(output).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, kPrivate);
    EXPECT_GT(status.st_size, 3) << "the old file is still there";
  }
}

}  // namespace
}  // namespace tilegrab::testing
