// whole_outputs_test.cpp - every output of either program reaches its name whole: under two runs
// at once into the same names, under the longest names a folder takes, over an older file,
// whose permissions it keeps, and after a run that was killed, whose temporary file the next run
// removes
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/address_space.hpp"
#include "support/child_process.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/unnamed_files.hpp"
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

// Ten minutes of a colour each second: a video that takes long enough to be killed halfway.
constexpr int kLongSongSeconds = 600;

// A video run into `dir` of a long song, started at once; `faults` for the shim of
// fault_shim.cpp, or none.
pid_t start_long_video(const TempDir& dir, const TempDir& errors, const std::string& faults) {
  write_file(dir.file("long.cdg"), colour_each_second(kLongSongSeconds));
  const std::string preload = faults.empty() ? ""
                                             : "TILEGRAB_FAULTS='" + faults +
                                                   "' LD_PRELOAD='" TILEGRAB_FAULT_SHIM
                                                   "' ASAN_OPTIONS=verify_asan_link_order=0 ";
  return start_program("/bin/sh",
                       {"-c", preload + "exec '" + tilegrab_video_binary() +
                                  "' --fps 300 --no-audio long.cdg v.mp4"},
                       errors.file("stderr"), dir.path());
}

// The names in `dir` that start with `prefix`.
std::vector<std::string> starting_with(const TempDir& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& name : folder_entries(dir.path())) {
    if (name.starts_with(prefix)) {
      names.push_back(name);
    }
  }
  return names;
}

// The start time of this process, as /proc gives it (the 22nd field of its stat line).
std::string own_start_time() {
  std::ifstream stat("/proc/self/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t at = line.rfind(')');
  for (int field = 0; field < 20; ++field) {
    at = line.find(' ', at + 1);
  }
  return line.substr(at + 1, line.find(' ', at + 1) - at - 1);
}

// A process id that no process has now.
pid_t ended_process() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  return child;
}

// Where files are made without a name, a killed run leaves nothing at all.
TEST(KilledRun, LeavesNothingWhereFilesAreMadeWithoutAName) {
  const TempDir dir;
  const TempDir errors;
  const pid_t child = start_long_video(dir, errors, "");
  const bool begun = wait_until([&] { return !unnamed_files_in(dir.path()).empty(); });
  ::kill(child, SIGKILL);
  wait_for_end(child);
  ASSERT_TRUE(begun) << "the video was never begun";
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"long.cdg"});
}

// Where each file is written under a temporary name, a run killed with SIGKILL leaves it, named
// with the run's process id. The next run into the folder removes it, and leaves every other
// name: a hidden file of the user's, a name of the form of an older release, the temporary file
// of a live run, and one whose owner has ended but that a process holds locked (a run in another
// PID namespace, whose id means nothing here).
TEST(KilledRun, LeavesATemporaryFileThatTheNextRunRemoves) {
  if (binary_is_wrapped(tilegrab_binary())) {
    GTEST_SKIP() << "the shim would be loaded into the wrapper";
  }
  const TempDir dir;
  const TempDir errors;
  const pid_t child = start_long_video(dir, errors, "open_tmpfile@1+=EOPNOTSUPP");
  const std::string prefix = ".v.mp4.tilegrab-" + std::to_string(child) + "-";
  const bool begun = wait_until([&] { return !starting_with(dir, prefix).empty(); });
  ::kill(child, SIGKILL);
  wait_for_end(child);
  ASSERT_TRUE(begun) << "no temporary file named for the run appeared";

  const std::string dead = std::to_string(ended_process());
  const std::vector<std::string> kept{
      ".notes",
      ".v.mp4.a1B2c3",
      ".s.png.tilegrab-" + std::to_string(::getpid()) + "-" + own_start_time() + "-0",
      ".t.png.tilegrab-" + dead + "-1-0",
  };
  for (const std::string& name : kept) {
    write_file(dir.file(name), std::vector<std::uint8_t>{'x'});
  }
  const int held = ::open(dir.file(kept.back()).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string stale = ".u.png.tilegrab-" + dead + "-1-7";
  write_file(dir.file(stale), std::vector<std::uint8_t>{'x'});

  write_file(dir.file("song.cdg"), red_song());
  const RunResult next = run_tilegrab({"song.cdg", "s.png", "300"}, dir.path());
  ::close(held);
  ASSERT_EQ(next.exit_status, 0) << next.stderr_text;
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"long.cdg", "s.png", "song.cdg"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_entries(dir.path()), expected);
}

}  // namespace
}  // namespace tilegrab::testing
