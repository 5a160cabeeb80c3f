// last_moment_test.cpp - a signal that lands while a run of either program ends, once main has
// returned, still ends it by that signal, whatever the run did and however it ended
//
// The binaries run with support/late_signal.cpp preloaded, which sends the signal from its
// destructor: after every file is closed, among the libraries' teardown. A handler that only
// set a flag there would let the process end with status 0 (or 101, or 2) as if nothing came.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

struct LastMomentCase {
  const char* name;
  int signal;
  // Run in a folder that holds song.cdg (a second of red), tiles.cdg (screens held 3 packs) and
  // lib/Song.cdg (the same second of red).
  std::string command;
  // The last line the run wrote to standard error, or its start where it ends with "...".
  std::string message;
  std::vector<std::string> outputs;  // files it wrote, each whole
};

void PrintTo(const LastMomentCase& test, std::ostream* out) {
  *out << test.name;
}

// `command` run with the library preloaded and told to send `signal`. AddressSanitizer's
// runtime, which must otherwise come first among the libraries, lets one come before it.
std::string with_late_signal(const std::string& command, int signal) {
  return std::string("LD_PRELOAD=") + TILEGRAB_LATE_SIGNAL_LIBRARY +
         " TILEGRAB_LATE_SIGNAL=" + std::to_string(signal) +
         " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" exec " +
         command;
}

std::string last_line(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) {
    return "";
  }
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

void expect_whole(const std::string& path) {
  SCOPED_TRACE(path);
  if (path.ends_with(".png")) {
    EXPECT_NO_THROW((void)read_png(path));
  } else {
    EXPECT_NEAR(media_durations(path).video, 1.0, 0.05);
  }
}

class LastMoment : public ::testing::TestWithParam<LastMomentCase> {};

TEST_P(LastMoment, ASignalWhileTheRunEndsEndsItByThatSignal) {
  const LastMomentCase& test = GetParam();
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song());
  write_file(dir.file("tiles.cdg"), held_screens_of_tiles(3, 0).bytes());
  std::filesystem::create_directory(dir.file("lib"));
  write_file(dir.file("lib/Song.cdg"), red_song());

  const RunResult result =
      run_shell_script(with_late_signal(test.command, test.signal), dir.path());
  EXPECT_EQ(result.signal, test.signal) << "exit status " << result.exit_status << "\n"
                                        << result.stderr_text;
  const std::string line = last_line(result.stderr_text);
  if (test.message.ends_with("...")) {
    EXPECT_TRUE(line.starts_with(test.message.substr(0, test.message.size() - 3))) << line;
  } else {
    EXPECT_EQ(line, test.message) << result.stderr_text;
  }
  for (const std::string& output : test.outputs) {
    expect_whole(dir.file(output));
  }
}

const std::string kTilegrab = R"("$TILEGRAB" )";
const std::string kVideo = R"("$TILEGRAB_VIDEO" )";

INSTANTIATE_TEST_SUITE_P(
    EachWayARunEnds, LastMoment,
    ::testing::Values(
        LastMomentCase{"Snapshot", SIGTERM, kTilegrab + "song.cdg shot.png 300", "", {"shot.png"}},
        LastMomentCase{"HeldFrames",
                       SIGINT,
                       kTilegrab + "tiles.cdg f --held-frames 3",
                       "\"f_0000905.png\" (held for 3 packs)",
                       {"f_0000901.png", "f_0000905.png"}},
        LastMomentCase{"Histogram", SIGHUP, kTilegrab + "tiles.cdg --hold-histogram", "}", {}},
        LastMomentCase{
            "FailedRun", SIGTERM, kTilegrab + "none.cdg shot.png 1", R"(input: "none.cdg")", {}},
        LastMomentCase{"Video", SIGTERM, kVideo + "song.cdg out.mp4", "", {"out.mp4"}},
        LastMomentCase{"VideoHelp", SIGTERM, kVideo + "--help", "", {}},
        LastMomentCase{"VideoUsage",
                       SIGTERM,
                       kVideo + "--fps 0 song.cdg out.mp4",
                       "Try 'tilegrab-video --help' for more.",
                       {}},
        // The folder run's parent, after its summary; its song's run is not signalled.
        LastMomentCase{"FolderRun",
                       SIGTERM,
                       kVideo + "lib",
                       "tilegrab-video: 1 converted...",
                       {"lib/Song.mp4"}}),
    [](const ::testing::TestParamInfo<LastMomentCase>& test) {
      return std::string(test.param.name);
    });

}  // namespace
}  // namespace tilegrab::testing
