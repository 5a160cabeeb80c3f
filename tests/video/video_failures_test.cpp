// video_failures_test.cpp - every failure of tilegrab-video is one report naming the file, exit
// status 101, and no video or temporary file left behind
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/address_space.hpp"
#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/unnamed_files.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

// Ten minutes of a colour each second: a song long enough to be interrupted.
constexpr int kLongSongSeconds = 600;

constexpr int kFailed = 101;
constexpr std::string_view kReportStart = "tilegrab-video: failed at src/";

struct FailureCase {
  const char* name;
  // Run in a folder that holds song.cdg (a second of red), short.cdg (100 bytes), empty.cdg,
  // blank.mp3, tone.mp3 and tone.wav.
  std::string script;
  std::string message;  // the report's message line, or its start when it ends with "..."
  std::string hint;
};

void PrintTo(const FailureCase& test, std::ostream* out) {
  *out << test.name;
}

class VideoFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VideoFailure, OneReportStatus101AndNothingLeft) {
  const FailureCase& test = GetParam();
  const TempDir dir;
  const std::vector<std::uint8_t> song = red_song();
  write_file(dir.file("song.cdg"), song);
  write_file(dir.file("short.cdg"), std::span(song).first(100));
  write_file(dir.file("empty.cdg"), {});
  write_file(dir.file("blank.mp3"), {});
  write_tone(dir.file("tone.mp3"), 0.5);
  write_tone(dir.file("tone.wav"), 0.5, "wav");
  const std::vector<std::string> before = folder_entries(dir.path());

  const RunResult result = run_shell_script(test.script, dir.path());
  EXPECT_EQ(result.exit_status, kFailed) << result.stderr_text;
  EXPECT_TRUE(result.stderr_text.starts_with(kReportStart)) << result.stderr_text;
  const std::string message = message_line(result.stderr_text);
  if (test.message.ends_with("...")) {
    EXPECT_TRUE(message.starts_with(test.message.substr(0, test.message.size() - 3))) << message;
  } else {
    EXPECT_EQ(message, test.message);
  }
  EXPECT_EQ(hint_line(result.stderr_text), test.hint);
  EXPECT_EQ(folder_entries(dir.path()), before) << "a failed run leaves no file";
}

const std::string kRun = R"(exec "$TILEGRAB_VIDEO" )";

INSTANTIATE_TEST_SUITE_P(
    EachFailure, VideoFailure,
    ::testing::Values(
        FailureCase{"MissingSong", kRun + "none.cdg out.mp4",
                    "read cdg file: No such file or directory", R"(input: "none.cdg")"},
        FailureCase{"SongOfNoWholePacket", kRun + "short.cdg out.mp4", "  expected: 0",
                    R"(input: "short.cdg" has 4 bytes past its last whole 96-byte packet; )"
                    R"(truncate -s %96 FILE pads it with empty packs, which draw nothing)"},
        FailureCase{"SongThatIsAnMp3", kRun + "tone.mp3 out.mp4",
                    "the song looks like an MP3 file, not CD+G graphics; give it with --audio",
                    R"(input: "tone.mp3")"},
        FailureCase{"SongThatIsAWav", kRun + "--audio tone.mp3 tone.wav out.mp4",
                    "the song looks like a WAV file, not CD+G graphics; give it with --audio",
                    R"(input: "tone.wav")"},
        FailureCase{"EmptySongWithoutSound", kRun + "empty.cdg out.mp4",
                    "the video would have no frame: the song has no packs and no sound",
                    R"(input: "empty.cdg")"},
        FailureCase{"MissingSound", kRun + "--audio none.mp3 song.cdg out.mp4",
                    "read audio file: No such file or directory", R"(audio: "none.mp3")"},
        // FFmpeg's demuxers would tell what they looked for in the empty file and did not find.
        FailureCase{"EmptySound", kRun + "--audio blank.mp3 song.cdg out.mp4",
                    "read audio file: the file is empty", R"(audio: "blank.mp3")"},
        FailureCase{"EmptySoundThroughAPipe", ": | " + kRun + "--audio /dev/stdin song.cdg out.mp4",
                    "read audio file: the file is empty", R"(audio: "/dev/stdin")"},
        FailureCase{"SoundThatIsNoMedia", kRun + "--audio song.cdg song.cdg out.mp4",
                    "read audio file: ...", R"(audio: "song.cdg")"},
        FailureCase{"SoundTheContainerCannotHoldEvenEncoded",
                    kRun + "--audio tone.wav song.cdg out.h264",
                    "copy audio: the container cannot hold pcm_s16le sound, nor AAC; .mp4, .mkv "
                    "and .mov files hold both",
                    R"(output: "out.h264")"},
        FailureCase{"FolderThatIsNotThere", kRun + "song.cdg none/out.mp4",
                    "create output file: No such file or directory", R"(output: "none/out.mp4")"},
        FailureCase{"OutputNamedAsAFolder", kRun + "song.cdg new/",
                    "create output file: Is a directory", R"(output: "new/")"},
        FailureCase{"ExtensionOfNoContainer", kRun + "song.cdg out.xyz",
                    "choose video container: ...", R"(output: "out.xyz")"},
        // Ogg does not say which codecs it holds; its muxer, asked, takes no H.264.
        FailureCase{"ContainerThatTakesNoH264WhenAsked", kRun + "song.cdg out.ogg",
                    "choose video container: the name's extension names no container for H.264 "
                    "video (.mp4, .mkv or .mov are)",
                    R"(output: "out.ogg")"},
        FailureCase{"OutputOverTheSong", kRun + "song.cdg song.cdg", "output file is an input file",
                    R"(output: "song.cdg")"},
        FailureCase{"OutputOverTheSound", kRun + "--audio tone.mp3 song.cdg tone.mp3",
                    "output file is an input file", R"(output: "tone.mp3")"},
        // MPEG-PS does not say which codecs it holds; its muxer, asked, takes neither.
        FailureCase{"ContainerThatTakesNeitherTheSoundNorAac",
                    kRun + "--audio tone.wav song.cdg out.mpg",
                    "copy audio: the container cannot hold pcm_s16le sound, nor AAC; .mp4, .mkv "
                    "and .mov files hold both",
                    R"(output: "out.mpg")"},
        FailureCase{"FileSizeLimit", "ulimit -f 1 && " + kRun + "song.cdg out.mp4",
                    "write video file: File too large", R"(output: "out.mp4")"},
        // Only the sound shows it: the tone has one channel.
        FailureCase{"OneChannelOfASoundOfOne",
                    kRun + "--channel left --key 1 --audio tone.wav song.cdg out.mp4",
                    "change audio: the sound has one channel; --channel left takes one of two",
                    R"(audio: "tone.wav")"}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

// MPEG-TS does not say which codecs it holds either, and takes a stream of any: it holds H.264
// with MP3 sound as they are, and sound that it would carry only as private data, which players
// pass over, encoded as AAC.
struct TransportStreamCase {
  const char* name;
  const char* sound;
  const char* codec;  // of the video's sound
};

class VideoInTransportStream : public ::testing::TestWithParam<TransportStreamCase> {};

TEST_P(VideoInTransportStream, HoldsTheVideoAndSoundPlayersRead) {
  const TransportStreamCase& test = GetParam();
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song());
  write_tone(dir.file("tone.mp3"), 0.5);
  write_tone(dir.file("tone.wav"), 0.5, "wav");
  const RunResult result =
      run_tilegrab_video({"--audio", test.sound, "song.cdg", "song.ts"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  // The streams of the file, not those ffprobe lists again under the file's programs.
  const auto codecs_of = [&](const char* kind) {
    return run_program("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of",
                                   "csv=p=0", "-select_streams", kind, dir.file("song.ts")})
        .stdout_text;
  };
  EXPECT_TRUE(codecs_of("v").starts_with("h264\n")) << codecs_of("v");
  EXPECT_TRUE(codecs_of("a").starts_with(std::string(test.codec) + "\n")) << codecs_of("a");
  // No stream of data (ffprobe prints an empty line for the program).
  EXPECT_EQ(codecs_of("d").find_first_not_of('\n'), std::string::npos) << codecs_of("d");
}

INSTANTIATE_TEST_SUITE_P(Sounds, VideoInTransportStream,
                         ::testing::Values(TransportStreamCase{"Mp3AsItIs", "tone.mp3", "mp3"},
                                           TransportStreamCase{"WaveEncodedAsAac", "tone.wav",
                                                               "aac"}),
                         [](const ::testing::TestParamInfo<TransportStreamCase>& test) {
                           return std::string(test.param.name);
                         });

// From the smallest limit it starts under upwards, every run either makes the video or reports
// a failure and leaves nothing; none crashes or leaves a temporary file. The steps are fine
// enough to land in the band where libx264's own allocations fail: its "malloc of size ...
// failed" line, which it writes to descriptor 2 itself, must not come before the report.
TEST(VideoAddressSpaceLimit, EveryRunSucceedsOrReportsAndLeavesNothing) {
  if (kSanitized || binary_is_wrapped(tilegrab_video_binary())) {
    GTEST_SKIP() << "an address-space limit would bind the sanitizer or the wrapper";
  }
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song());
  const std::uint64_t floor = smallest_startup_limit(kRun + "--version", dir);
  std::size_t failures = 0;
  bool succeeded = false;
  constexpr std::uint64_t kStepKilobytes = 2048;
  constexpr std::uint64_t kMostExtraKilobytes = std::uint64_t{1} << 22;  // 4 GiB
  for (std::uint64_t extra = 64; !succeeded && extra < kMostExtraKilobytes;
       extra += kStepKilobytes) {
    const std::uint64_t limit = floor + extra;
    SCOPED_TRACE("limit " + std::to_string(limit) + " KiB");
    const RunResult result = run_shell_script(
        "ulimit -v " + std::to_string(limit) + " && " + kRun + "song.cdg out.mp4", dir.path());
    ASSERT_EQ(result.signal, 0) << result.stderr_text;
    if (result.exit_status == 0) {
      succeeded = true;
      EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"out.mp4", "song.cdg"}));
      continue;
    }
    ++failures;
    ASSERT_EQ(result.exit_status, kFailed) << result.stderr_text;
    EXPECT_TRUE(result.stderr_text.starts_with(kReportStart)) << result.stderr_text;
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"song.cdg"});
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(failures, 0U) << "the smallest limit should be too small for a video";
}

// SIGINT and SIGTERM, as a user's Ctrl-C or a job runner sends them, SIGHUP from a closed
// terminal, SIGUSR1 that no handler of ours takes otherwise: the run reports, removes its
// temporary file and ends by the signal, so a shell loop over songs stops too; and so it does
// while a sound in another key is shifted on threads of its own.
TEST(VideoInterrupted, BySignalRemovesItsTemporaryFile) {
  // Standard error and the sound go outside the song's folder, whose entries are counted, into a
  // folder of their own, so that runs of this test at once never share them.
  const TempDir outside;
  write_stereo_tones(outside.file("tones.wav"), 60, 440, 660);
  const std::vector<std::string> shifted{"--key", "2", "--audio", outside.file("tones.wav")};
  for (const auto& [signal, options] :
       {std::pair{SIGINT, std::vector<std::string>{}}, std::pair{SIGTERM, shifted},
        std::pair{SIGHUP, std::vector<std::string>{}}, std::pair{SIGUSR1, shifted}}) {
    SCOPED_TRACE(std::to_string(signal) + (options.empty() ? "" : " --key 2"));
    const TempDir dir;
    write_file(dir.file("song.cdg"), colour_each_second(kLongSongSeconds));
    const std::string errors = outside.file("stderr" + std::to_string(signal));
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--fps", "300", "song.cdg", "out.mp4"});
    const pid_t child = start_program(tilegrab_video_binary(), arguments, errors, dir.path());

    // The video's file, without a name until it is whole, is there once the video has started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (unnamed_files_in(dir.path()).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(unnamed_files_in(dir.path()).size(), 1U) << "the video was never begun";
    // A shifted sound is named once its threads have started.
    while (!options.empty() && std::chrono::steady_clock::now() < deadline &&
           read_file(errors).empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    const std::vector<std::uint8_t> report = read_file(errors);
    std::string text(report.begin(), report.end());
    // The line that names the sound comes before the report.
    if (text.starts_with("tilegrab-video: sound from")) {
      text.erase(0, text.find('\n') + 1);
    }
    EXPECT_TRUE(text.starts_with(kReportStart)) << text;
    EXPECT_EQ(message_line(text), std::string("interrupted by SIG") + sigabbrev_np(signal));
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"song.cdg"});
  }
}

}  // namespace
}  // namespace tilegrab::testing
