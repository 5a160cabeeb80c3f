// video_command_line_test.cpp - what tilegrab-video's command lines ask for, and how the binary
// answers help, version and usage errors
#include "video/video_command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace tilegrab {
namespace {

using testing::run_tilegrab_video;
using testing::RunResult;

VideoCommand parse(const std::vector<const char*>& arguments) {
  return parse_video_command_line(arguments);
}

TEST(VideoCommandLine, OptionsGoAnywhereInEitherForm) {
  const VideoCommand command = parse(
      {"--fps=30", "song.cdg", "--audio", "song.mp3", "out.mp4", "--mode", "cdeg", "--lossless"});
  const auto* request = std::get_if<VideoRequest>(&command);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->input_path, "song.cdg");
  EXPECT_EQ(request->output_path, "out.mp4");
  EXPECT_EQ(request->audio_path, "song.mp3");
  EXPECT_EQ(request->mode, DecodeMode::cdeg);
  EXPECT_EQ(request->quality, VideoQuality::Lossless);
  EXPECT_EQ(request->frames_per_second, 30U);
}

TEST(VideoCommandLine, DefaultsAndPathsAfterTheEndOfOptions) {
  const VideoCommand command = parse({"--", "-song.cdg", "--lossless"});
  const auto* request = std::get_if<VideoRequest>(&command);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->input_path, "-song.cdg");
  EXPECT_EQ(request->output_path, "--lossless");
  EXPECT_FALSE(request->audio_path.has_value());
  EXPECT_FALSE(request->no_audio);
  EXPECT_EQ(request->mode, DecodeMode::cdg);
  EXPECT_EQ(request->quality, VideoQuality::Compact);
  EXPECT_FALSE(request->frames_per_second.has_value());
}

// A folder among the paths makes a run over folders: the paths in their order, the options of
// each song's run handed on as one argument each, and the library's own options taken.
TEST(VideoCommandLine, AFolderAmongThePathsMakesALibraryRun) {
  const VideoCommand command =
      parse({"--mode", "cdeg", "song.cdg", "--jobs", "3", "--fps=30", "--no-audio", ".",
             "--out-dir", "videos", "--format", "mkv", "--lossless", "--", "-a.cdg"});
  const auto* request = std::get_if<LibraryRequest>(&command);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->paths, (std::vector<std::string>{"song.cdg", ".", "-a.cdg"}));
  EXPECT_EQ(request->song_options,
            (std::vector<std::string>{"--mode=cdeg", "--fps=30", "--no-audio", "--lossless"}));
  EXPECT_EQ(request->jobs, 3U);
  EXPECT_EQ(request->out_dir, "videos");
  EXPECT_EQ(request->extension, "mkv");
  EXPECT_TRUE(request->no_audio);

  const VideoCommand plain = parse({"."});
  const auto* defaults = std::get_if<LibraryRequest>(&plain);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->extension, "mp4");
  EXPECT_FALSE(defaults->jobs.has_value());
  EXPECT_FALSE(defaults->out_dir.has_value());
  EXPECT_TRUE(defaults->song_options.empty());
}

TEST(VideoCommandLine, HelpAndVersionWinOverTheRest) {
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"a.cdg", "-h"})));
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--version", "--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--version"})));
}

TEST(VideoCommandLine, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> arguments;
    std::string problem;
  };
  const Case cases[] = {
      {{}, "expected the song's .cdg file and the video's name"},
      {{"a.cdg"}, "expected the song's .cdg file and the video's name"},
      {{"a.cdg", "b.mp4", "c"}, "expected two paths, got 3"},
      {{"a.cdg", "b.mp4", "--mode", "CDG"}, R"(unknown mode "CDG", expected "cdg" or "cdeg")"},
      {{"a.cdg", "b.mp4", "--fps", "0"}, R"(--fps "0": expected a whole number from 1 to 300)"},
      {{"a.cdg", "b.mp4", "--fps", "301"}, R"(--fps "301": expected a whole number from 1 to 300)"},
      {{"a.cdg", "b.mp4", "--fps", "29.97"},
       R"(--fps "29.97": expected a whole number from 1 to 300)"},
      {{"a.cdg", "b.mp4", "--audio"}, R"(option "--audio" needs a value)"},
      {{"a.cdg", "b.mp4", "--loud"}, R"(unknown option "--loud")"},
      {{"a.cdg", "b.mp4", "-x"}, R"(unknown option "-x")"},
      {{"a.cdg", "b.mp4", "--help=1"}, R"(option "--help" takes no value)"},
      {{"a.cdg", "b.mp4", "--lossless=yes"}, R"(option "--lossless" takes no value)"},
      {{"a.cdg", "b.mp4", "--audio", "a.mp3", "--no-audio"},
       "--audio and --no-audio ask for opposite things"},
      {{"a.cdg", "b.mp4", "--jobs", "2"}, R"(option "--jobs" goes with folders of songs)"},
      {{"--out-dir=v", "a.cdg", "b.mp4"}, R"(option "--out-dir" goes with folders of songs)"},
      {{".", "--jobs", "0"}, R"(--jobs "0": expected a whole number from 1 to 256)"},
      {{".", "--jobs", "257"}, R"(--jobs "257": expected a whole number from 1 to 256)"},
      {{".", "--format", "avi"}, R"(--format "avi": expected "mp4", "mkv" or "mov")"},
      {{".", "--audio", "a.mp3"},
       "--audio names the sound of one song; with a folder each song's sound is the one beside "
       "it"},
  };
  for (const Case& test : cases) {
    const VideoCommand command = parse(test.arguments);
    const auto* error = std::get_if<UsageError>(&command);
    ASSERT_NE(error, nullptr) << test.problem;
    EXPECT_EQ(error->problem, test.problem);
  }
}

TEST(VideoBinary, HelpGoesToStandardOutput) {
  const RunResult result = run_tilegrab_video({"--help"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(
      result.stdout_text.starts_with("usage: tilegrab-video [options] song.cdg video.mp4\n"))
      << result.stdout_text;
  EXPECT_EQ(result.stderr_text, "");
}

TEST(VideoBinary, VersionGoesToStandardOutput) {
  const RunResult result = run_tilegrab_video({"--version"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.stdout_text, std::string(kVideoVersionText) + "\n");
}

TEST(VideoBinary, AUsageErrorEndsWithStatus2AndTheShortUsage) {
  const RunResult result = run_tilegrab_video({"song.cdg"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.stdout_text, "");
  EXPECT_EQ(result.stderr_text,
            "tilegrab-video: expected the song's .cdg file and the video's name\n" +
                std::string(kVideoUsageText) + "\n");
}

}  // namespace
}  // namespace tilegrab
