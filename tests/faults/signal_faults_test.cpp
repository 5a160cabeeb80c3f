// signal_faults_test.cpp - signals sent to a run of either program: obeyed wherever it waits or
// works, ignored where whoever started it ignored them, and never a part of a file left
//
// An interrupted run ends by its signal after the report "interrupted by SIG...", with no
// temporary file left and every file under a final name whole: the old one or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/unnamed_files.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

// Ten minutes of a colour each second: a video that takes long to encode.
constexpr int kLongSongSeconds = 600;

constexpr int kOk = 0;
// A run that a signal interrupts while it waits reports within this many seconds.
constexpr double kPromptSeconds = 5;

std::string interrupted_by(int signal) {
  return std::string("interrupted by SIG") + ::sigabbrev_np(signal);
}

// The names in `folder` that start with `prefix`.
std::vector<std::string> entries_starting(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& name : folder_entries(folder)) {
    if (name.starts_with(prefix)) {
      names.push_back(name);
    }
  }
  return names;
}

std::string text_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every file in `folder` but `except` is a whole PNG that libpng reads, and holds the bytes of
// the file of its name in `reference`; no hidden file is left.
void expect_whole_frames(const std::string& folder, const std::string& reference,
                         const std::vector<std::string>& except) {
  for (const std::string& name : folder_entries(folder)) {
    if (std::find(except.begin(), except.end(), name) != except.end()) {
      continue;
    }
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.starts_with(".")) << "a temporary file was left";
    DecodedPng image;
    std::string error;
    const std::vector<std::uint8_t> file = read_file(folder + "/" + name);
    ASSERT_TRUE(decode_png(file, image, error)) << error;
    EXPECT_EQ(png_chunks(file).size(), 3U) << "the file holds more than its PNG";
    EXPECT_TRUE(file == read_file(reference + "/" + name));
  }
}

struct FifoCase {
  const char* name;
  bool video;         // tilegrab-video, else tilegrab
  bool writer_holds;  // a writer has the FIFO open and writes nothing; else no writer comes
  int signal;
};

void PrintTo(const FifoCase& test, std::ostream* out) {
  *out << test.name;
}

class FifoSong : public ::testing::TestWithParam<FifoCase> {};

// A FIFO as the song: the run waits for its writer, or for bytes, until the signal comes.
TEST_P(FifoSong, ASignalEndsTheWaitWithItsReport) {
  const FifoCase& test = GetParam();
  const TempDir dir;
  const TempDir errors;
  const std::string fifo = dir.file("song.cdg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading and writing, the FIFO has a writer at once, and never an end.
  const int writer = test.writer_holds ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
  const std::vector<std::string> arguments =
      test.video ? std::vector<std::string>{"song.cdg", "out.mp4"}
                 : std::vector<std::string>{"song.cdg", "out", "--held-frames", "0"};
  const pid_t child = start_program(test.video ? tilegrab_video_binary() : tilegrab_binary(),
                                    arguments, errors.file("stderr"), dir.path(), {writer});
  ASSERT_TRUE(wait_until_waiting_for_input(child));
  ASSERT_EQ(::kill(child, test.signal), 0);
  const ChildEnd end = wait_for_end(child);
  if (writer >= 0) {
    ::close(writer);
  }

  EXPECT_EQ(end.signal, test.signal) << "status " << end.exit_status;
  EXPECT_LT(end.seconds, kPromptSeconds);
  EXPECT_EQ(message_line(text_of(errors.file("stderr"))), interrupted_by(test.signal));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"song.cdg"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FifoSong,
    ::testing::Values(FifoCase{"VideoWaitingForBytes", true, true, SIGINT},
                      FifoCase{"VideoWaitingForAWriter", true, false, SIGTERM},
                      FifoCase{"HeldFramesWaitingForBytes", false, true, SIGTERM},
                      FifoCase{"HeldFramesWaitingForAWriter", false, false, SIGINT}),
    [](const ::testing::TestParamInfo<FifoCase>& test) { return std::string(test.param.name); });

struct IgnoredCase {
  const char* name;
  // Run in a folder holding song.cdg; sends the signals while the run waits on the FIFO
  // song.fifo, then writes the song into it.
  std::string script;
  std::string output;  // the file the run must have made
};

void PrintTo(const IgnoredCase& test, std::ostream* out) {
  *out << test.name;
}

class IgnoredSignal : public ::testing::TestWithParam<IgnoredCase> {};

// A signal ignored when the run started (nohup, a shell's background job) stays ignored: the
// run goes on and makes its output.
TEST_P(IgnoredSignal, DoesNothing) {
  const IgnoredCase& test = GetParam();
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song());
  const RunResult result = run_shell_script("set -e; mkfifo song.fifo; " + test.script, dir.path());
  EXPECT_EQ(result.signal, 0);
  ASSERT_EQ(result.exit_status, kOk) << result.stderr_text << result.stdout_text;
  EXPECT_EQ(result.stderr_text, "");
  if (test.output.ends_with(".png")) {
    EXPECT_EQ(read_png(dir.file(test.output)).pixels.size(), 312U * 216U * 3U);
  } else {
    EXPECT_GT(media_durations(dir.file(test.output)).video, 0.9);
  }
}

// The job opens the FIFO first; once the shell's open of its other end returns, the job runs,
// and gets `signals` while it waits for the song's bytes. (Commands apart, since "a && b &"
// would put the list in a background shell of its own.)
std::string while_waiting(const std::string& command, const std::vector<std::string>& signals) {
  std::string script = command + " & job=$!; exec 3>song.fifo";
  for (const std::string& signal : signals) {
    script += "; kill -" + signal + " $job";
  }
  return script + "; cat song.cdg >&3; exec 3>&-; wait $job";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoredSignal,
    ::testing::Values(
        IgnoredCase{
            "VideoUnderNohup",
            "trap '' HUP; " + while_waiting(R"("$TILEGRAB_VIDEO" song.fifo out.mp4)", {"HUP"}),
            "out.mp4"},
        // A shell without job control starts a background job with SIGINT and SIGQUIT ignored.
        IgnoredCase{"VideoAsABackgroundJob",
                    while_waiting(R"("$TILEGRAB_VIDEO" song.fifo out.mp4)", {"INT", "QUIT"}),
                    "out.mp4"},
        IgnoredCase{"SnapshotUnderNohupAndAnIgnoredTerm",
                    "trap '' HUP TERM; " +
                        while_waiting(R"("$TILEGRAB" song.fifo out.png 300)", {"HUP", "TERM"}),
                    "out.png"},
        IgnoredCase{"SnapshotAsABackgroundJob",
                    while_waiting(R"("$TILEGRAB" song.fifo out.png 300)", {"INT", "QUIT"}),
                    "out.png"}),
    [](const ::testing::TestParamInfo<IgnoredCase>& test) { return std::string(test.param.name); });

// The processor time `child` has used so far, in seconds, as /proc gives it.
double processor_seconds(pid_t child) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // After the command's closing parenthesis: state, then ten fields, then user and system time.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skipped;
  for (int field = 0; field < 11; ++field) {
    fields >> skipped;
  }
  double user = 0;
  double system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The threads of `child` (its main thread included), as /proc lists them.
std::size_t thread_count(pid_t child) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(child) + "/task", error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    ++count;
  }
  return count;
}

// An ID3v2.3 tag of `frames` text frames, each under a description of its own.
std::vector<std::uint8_t> id3_tag(int frames) {
  std::vector<std::uint8_t> body;
  for (int frame = 0; frame < frames; ++frame) {
    const std::string text = std::string(1, '\0') + "key" + std::to_string(frame) + '\0' + "v";
    const auto size = static_cast<std::uint32_t>(text.size());
    body.insert(body.end(),
                {'T', 'X', 'X', 'X', static_cast<std::uint8_t>(size >> 24),
                 static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
                 static_cast<std::uint8_t>(size), 0, 0});
    body.insert(body.end(), text.begin(), text.end());
  }
  // The tag's size in four bytes of seven bits each.
  const auto size = static_cast<std::uint32_t>(body.size());
  const std::array<std::uint8_t, 10> header{'I',
                                            'D',
                                            '3',
                                            3,
                                            0,
                                            0,
                                            static_cast<std::uint8_t>((size >> 21) & 0x7F),
                                            static_cast<std::uint8_t>((size >> 14) & 0x7F),
                                            static_cast<std::uint8_t>((size >> 7) & 0x7F),
                                            static_cast<std::uint8_t>(size & 0x7F)};
  std::vector<std::uint8_t> tag;
  tag.reserve(header.size() + body.size());
  tag.insert(tag.end(), header.begin(), header.end());
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

// An MP3 whose tag holds 50000 frames: FFmpeg reads the tag whole and then works on it for many
// seconds without a moment to look at a signal. The run stops at once all the same.
TEST(SlowSoundHeader, ASignalStopsTheRunWhileTheTagIsRead) {
  const TempDir dir;
  const TempDir errors;
  write_file(dir.file("song.cdg"), red_song());
  write_tone(dir.file("tone.mp3"), 1.0);
  std::vector<std::uint8_t> sound = id3_tag(50000);
  const std::vector<std::uint8_t> tone = read_file(dir.file("tone.mp3"));
  sound.insert(sound.end(), tone.begin(), tone.end());
  write_file(dir.file("tags.mp3"), sound);

  const pid_t child =
      start_program(tilegrab_video_binary(), {"--audio", "tags.mp3", "song.cdg", "out.mp4"},
                    errors.file("stderr"), dir.path());
  // Half a second of work, on a thread besides the first: the run is in the tag by then (a run
  // that reads it on its own thread shows no second thread until the encoder's).
  constexpr double kIntoTheTag = 0.5;
  ASSERT_TRUE(wait_until(
      [child] { return thread_count(child) >= 2 && processor_seconds(child) >= kIntoTheTag; }));
  ::kill(child, SIGTERM);
  const ChildEnd end = wait_for_end(child);

  EXPECT_EQ(end.signal, SIGTERM) << "status " << end.exit_status;
  EXPECT_LT(end.seconds, kPromptSeconds) << "the run went on with the tag";
  EXPECT_EQ(message_line(text_of(errors.file("stderr"))), interrupted_by(SIGTERM));
  EXPECT_EQ(folder_entries(dir.path()),
            (std::vector<std::string>{"song.cdg", "tags.mp3", "tone.mp3"}));
}

// A processor-time limit sends SIGXCPU at its soft limit (and SIGKILL only at the hard one): the
// run reports, removes its temporary file and ends by the signal. No core file is written.
TEST(ProcessorTimeLimit, EndsTheVideoWithItsReportAndLeavesNothing) {
  const TempDir dir;
  write_file(dir.file("long.cdg"), colour_each_second(kLongSongSeconds));
  const RunResult result = run_shell_script(
      R"(ulimit -c 0 && ulimit -S -t 1 && exec "$TILEGRAB_VIDEO" --fps 300 long.cdg out.mp4)",
      dir.path());
  EXPECT_EQ(result.signal, SIGXCPU) << result.exit_status << ": " << result.stderr_text;
  EXPECT_EQ(message_line(result.stderr_text), interrupted_by(SIGXCPU));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"long.cdg"});
}

// A signal while the sound goes on after the last screen (an hour of it after a second of
// song): the run is stopped there, and the video it would have replaced is left as it was.
TEST(LateSignal, DuringTheSoundAfterTheLastScreenKeepsTheOldVideo) {
  const TempDir dir;
  const TempDir errors;
  write_file(dir.file("song.cdg"), red_song());
  const RunResult made =
      run_program("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t",
                             "7200", dir.file("sound.wav")});
  ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
  const std::string old_video = "an older video";
  write_file(dir.file("out.mkv"), std::vector<std::uint8_t>(old_video.begin(), old_video.end()));

  const pid_t child =
      start_program(tilegrab_video_binary(), {"--audio", "sound.wav", "song.cdg", "out.mkv"},
                    errors.file("stderr"), dir.path());
  // The screen is a few kilobytes; past a few megabytes the run is copying the sound.
  constexpr std::uintmax_t kWellIntoTheSound = 8 << 20;
  const bool copying = wait_until([&] {
    for (const std::uintmax_t size : unnamed_files_in(dir.path())) {
      if (size > kWellIntoTheSound) {
        return true;
      }
    }
    return false;
  });
  // Stopped where it is, so that the signal comes before the run can end.
  ::kill(child, SIGSTOP);
  ::kill(child, SIGTERM);
  ::kill(child, SIGCONT);
  const ChildEnd end = wait_for_end(child);
  ASSERT_TRUE(copying) << "the sound was never being copied";

  EXPECT_EQ(end.signal, SIGTERM) << "status " << end.exit_status;
  EXPECT_EQ(message_line(text_of(errors.file("stderr"))), interrupted_by(SIGTERM));
  EXPECT_EQ(text_of(dir.file("out.mkv")), old_video);
  EXPECT_EQ(folder_entries(dir.path()),
            (std::vector<std::string>{"out.mkv", "song.cdg", "sound.wav"}));
}

// A signal that comes once the video has its name finds nothing left to stop: whether it lands
// before the run ends or not, the video under the name is the finished one and no temporary
// file is left.
TEST(LateSignal, AfterTheRenameLeavesTheFinishedVideo) {
  const TempDir dir;
  const TempDir errors;
  write_file(dir.file("song.cdg"), red_song());
  const pid_t child = start_program(tilegrab_video_binary(), {"song.cdg", "out.mkv"},
                                    errors.file("stderr"), dir.path());
  const bool renamed = wait_until([&] { return std::filesystem::exists(dir.file("out.mkv")); });
  ::kill(child, SIGSTOP);
  ::kill(child, SIGTERM);
  ::kill(child, SIGCONT);
  const ChildEnd end = wait_for_end(child);
  ASSERT_TRUE(renamed) << "the video never got its name";

  EXPECT_TRUE(end.exit_status == kOk || end.signal == SIGTERM)
      << "status " << end.exit_status << ", signal " << end.signal;
  EXPECT_EQ(text_of(errors.file("stderr")), "");
  EXPECT_NEAR(media_durations(dir.file("out.mkv")).video, 1.0, 0.05);
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"out.mkv", "song.cdg"}));
}

// While one lives, this process and those it starts write no core file.
class CoreFilesOff {
 public:
  CoreFilesOff() {
    ::getrlimit(RLIMIT_CORE, &before_);
    const rlimit none{0, before_.rlim_max};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  CoreFilesOff(const CoreFilesOff&) = delete;
  CoreFilesOff& operator=(const CoreFilesOff&) = delete;
  ~CoreFilesOff() { ::setrlimit(RLIMIT_CORE, &before_); }

 private:
  rlimit before_{};
};

struct HeldFramesCase {
  const char* name;
  int signal;
  std::size_t files_before;  // the signal comes once this many frames are written
  bool over_earlier_run;     // the folder holds every frame of an earlier run already
};

void PrintTo(const HeldFramesCase& test, std::ostream* out) {
  *out << test.name;
}

constexpr std::size_t kManyHolds = 2000;

// The song and every frame of it, written by one run that nothing interrupts, for all cases.
class InterruptedHeldFrames : public ::testing::TestWithParam<HeldFramesCase> {
 protected:
  static void SetUpTestSuite() {
    reference_ = new TempDir;
    write_file(reference_->file("song.cdg"), held_screens_of_tiles(kManyHolds, 0).bytes());
    const RunResult whole =
        run_tilegrab({"song.cdg", "f", "--held-frames", "3"}, reference_->path());
    ASSERT_EQ(whole.exit_status, kOk) << whole.stderr_text;
  }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }

  static TempDir* reference_;
};

TempDir* InterruptedHeldFrames::reference_ = nullptr;

// A held-frame run interrupted at some moment: whatever is left under a frame's name is that
// frame whole (or, over an earlier run, the earlier one: the same bytes), and the run reports
// and ends by the signal.
TEST_P(InterruptedHeldFrames, LeavesOnlyWholeFrames) {
  const HeldFramesCase& test = GetParam();
  // SIGXCPU and SIGQUIT end a process with a core file, here none.
  const CoreFilesOff no_core;
  const TempDir dir;
  const TempDir errors;
  const TempDir& reference = *reference_;
  std::filesystem::copy_file(reference.file("song.cdg"), dir.file("song.cdg"));
  if (test.over_earlier_run) {
    for (const std::string& name : entries_starting(reference.path(), "f_")) {
      std::filesystem::copy_file(reference.file(name), dir.file(name));
    }
  }

  const pid_t child = start_program(tilegrab_binary(), {"song.cdg", "f", "--held-frames", "3"},
                                    errors.file("stderr"), dir.path());
  // Over an earlier run every name is there from the start: the lines tell how far it came.
  const bool reached = wait_until([&] {
    if (test.over_earlier_run) {
      return text_of(errors.file("stderr")).size() >= test.files_before * 30;
    }
    return entries_starting(dir.path(), "f_").size() >= test.files_before;
  });
  ::kill(child, test.signal);
  const ChildEnd end = wait_for_end(child);
  ASSERT_TRUE(reached);

  EXPECT_EQ(end.signal, test.signal) << "status " << end.exit_status;
  EXPECT_EQ(message_line(text_of(errors.file("stderr"))), interrupted_by(test.signal));
  expect_whole_frames(dir.path(), reference.path(), {"song.cdg"});
}

INSTANTIATE_TEST_SUITE_P(
    Moments, InterruptedHeldFrames,
    ::testing::Values(HeldFramesCase{"TermAfterTheFirstFrame", SIGTERM, 1, false},
                      HeldFramesCase{"IntAfter100Frames", SIGINT, 100, false},
                      HeldFramesCase{"HupAfter500Frames", SIGHUP, 500, false},
                      HeldFramesCase{"XcpuAfter250Frames", SIGXCPU, 250, false},
                      HeldFramesCase{"TermOverAnEarlierRun", SIGTERM, 250, true}),
    [](const ::testing::TestParamInfo<HeldFramesCase>& test) {
      return std::string(test.param.name);
    });

}  // namespace
}  // namespace tilegrab::testing
