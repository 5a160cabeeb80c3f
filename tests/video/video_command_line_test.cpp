// video_command_line_test.cpp - what tilegrab-video's command lines ask for, and how the binary
// answers help, version and usage errors
#include "video/video_command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab {
namespace {

using testing::run_tilegrab_video;
using testing::RunResult;

// The arguments are those after the program's name, so an empty list stands for the bare command.
VideoCommand parse(const std::vector<const char*>& arguments) {
  return parse_video_command_line(arguments);
}

TEST(VideoCommandLine, OptionsGoAnywhereInEitherForm) {
  const VideoCommand command = parse({"--fps=30", "song.cdg", "--audio", "song.mp3", "out.mp4",
                                      "--mode", "cdeg", "--height", "1080"});
  // std::get_if gives a null pointer when the command is of another kind, so the ASSERT after it
  // must come before the first use of the request.
  const auto* request = std::get_if<VideoRequest>(&command);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->input_path, "song.cdg");
  EXPECT_EQ(request->output_path, "out.mp4");
  EXPECT_EQ(request->audio_path, "song.mp3");
  EXPECT_EQ(request->mode, DecodeMode::cdeg);
  EXPECT_EQ(request->height, 1080U);
  EXPECT_EQ(request->frames_per_second, (FrameRate{30, 1}));
  // The option stands between the two paths and takes no value, so b.mp4 must still be read as the
  // video's name.
  const VideoCommand lossless = parse({"a.cdg", "--lossless", "b.mp4"});
  ASSERT_TRUE(std::holds_alternative<VideoRequest>(lossless));
  EXPECT_EQ(std::get<VideoRequest>(lossless).quality, VideoQuality::Lossless);
  const VideoCommand changed =
      parse({"--key=-1.5", "a.cdg", "--tempo", "0.8", "b.mp4", "--channel", "right"});
  ASSERT_TRUE(std::holds_alternative<VideoRequest>(changed));
  // The change is held in whole numbers: the key in hundredths of a semitone, so -1.5 is -150, and
  // the tempo in thousandths, so 0.8 is 800.
  EXPECT_EQ(std::get<VideoRequest>(changed).sound_change,
            (SoundChange{-150, 800, SoundChannel::right}));
}

TEST(VideoCommandLine, DefaultsAndPathsAfterTheEndOfOptions) {
  // After "--" everything is a path, even a word that is an option elsewhere. That --lossless was
  // not taken as one shows again in the quality below, which stays Compact.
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
  EXPECT_FALSE(request->height.has_value());
}

// A folder among the paths, or --out-dir, makes a run over folders: the paths in their order, the
// options of each song's run handed on as one argument each, and the library's own options taken.
TEST(VideoCommandLine, AFolderAmongThePathsMakesALibraryRun) {
  // The "." is what makes this a folder run, as it is a folder wherever the test runs. It stands
  // between other paths and options, and "-a.cdg" after "--" is still taken as a path.
  const VideoCommand command =
      parse({"--mode",     "cdeg",    "song.cdg",  "--jobs",   "3",        "--fps", "29.97",
             "--no-audio", ".",       "--out-dir", "videos",   "--format", "MKV",   "--height",
             "1080",       "--force", "--dry-run", "--prefer", "pair",     "--log", "run.log",
             "--shard",    "2/3",     "--key",     "+2",       "--",       "-a.cdg"});
  const auto* request = std::get_if<LibraryRequest>(&command);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->paths, (std::vector<std::string>{"song.cdg", ".", "-a.cdg"}));
  // The options keep the order they were given in, and "--mode", "cdeg" becomes the one argument
  // "--mode=cdeg". Options about the run itself, such as --jobs, --format and --shard, must not be
  // among them.
  EXPECT_EQ(request->song_options,
            (std::vector<std::string>{"--mode=cdeg", "--fps=29.97", "--no-audio", "--height=1080",
                                      "--key=+2"}));
  EXPECT_EQ(request->sound_change, (SoundChange{200, 1000, SoundChannel::both}));
  EXPECT_EQ(request->jobs, 3U);
  EXPECT_EQ(request->out_dir, "videos");
  // The format was given as "MKV"; the extension is expected in small letters because it becomes
  // part of the file name.
  EXPECT_EQ(request->extension, "mkv");
  EXPECT_TRUE(request->no_audio);
  // The settings are written from the parsed values and not from the text typed: 29.97 stands as
  // 30000/1001 here, while the song's option above keeps "29.97".
  EXPECT_EQ(request->settings,
            "mode=cdeg picture=height-1080 frames=30000/1001 key=+2 tempo=1 channel=both");
  EXPECT_TRUE(request->force && request->dry_run);
  EXPECT_EQ(request->prefer, PreferredForm::pair);
  EXPECT_EQ(request->log, "run.log");
  ASSERT_TRUE(request->shard.has_value());
  EXPECT_EQ(request->shard->index, 2U);
  EXPECT_EQ(request->shard->count, 3U);

  const VideoCommand plain = parse({"."});
  const auto* defaults = std::get_if<LibraryRequest>(&plain);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->extension, "mp4");
  EXPECT_FALSE(defaults->jobs.has_value());
  EXPECT_FALSE(defaults->out_dir.has_value());
  EXPECT_TRUE(defaults->song_options.empty());
  // Without a change to the sound the key, tempo and channel are left out altogether. The words
  // "doubled" and "screens" stand where no height and no frame rate were given.
  EXPECT_EQ(defaults->settings, "mode=cdg picture=doubled frames=screens");
  EXPECT_EQ(defaults->prefer, PreferredForm::zip);
  EXPECT_FALSE(defaults->force || defaults->dry_run || defaults->log || defaults->shard);

  // --out-dir makes songs named alone a run over them too.
  const VideoCommand songs = parse({"--out-dir", "v", "a.cdg", "b.cdg"});
  // Neither path is a folder, so --out-dir alone decides. Without it two paths would mean a song
  // and its video, and b.cdg would be the file to write.
  const auto* named = std::get_if<LibraryRequest>(&songs);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->paths, (std::vector<std::string>{"a.cdg", "b.cdg"}));
}

// The run of one song of a folder run, which names the descriptor of its outcome record, is one
// song and its video whatever its paths are: a folder there never starts another folder run.
TEST(VideoCommandLine, TheRunOfOneSongOfAFolderRunIsNeverAFolderRun) {
  const VideoCommand command = parse({"--outcome-fd=2", "--no-audio", "song.cdg", "."});
  // The last path is a folder and would otherwise start a folder run; here it must come out as the
  // name of the video.
  const auto* request = std::get_if<VideoRequest>(&command);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->output_path, ".");
  EXPECT_EQ(request->outcome_descriptor, 2);
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--outcome-fd=1000", "a.cdg", "b.mp4"})));
}

TEST(VideoCommandLine, HelpAndVersionWinOverTheRest) {
  // Help is given although the video's name is missing, so an incomplete command line is no usage
  // error once help is asked for. It also wins over --version when it comes second.
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"a.cdg", "-h"})));
  EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse({"--version", "--help"})));
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(parse({"--version"})));
}

// Builds the whole message round the value as typed, so the cases below also check that the value
// is repeated unchanged.
std::string fps_problem(const std::string& text) {
  return "--fps \"" + text +
         "\": expected frames a second from 1 to 300: a whole number, a decimal (29.97) or a "
         "fraction (30000/1001)";
}

// Television's rates by their usual names, and every other rate as the number it writes.
TEST(VideoCommandLine, FrameRatesAsWholeNumbersDecimalsAndFractions) {
  // The two parts are compared, not the quotient, so a rate has to come out in lowest terms: 50/2
  // as 25/1, and 12.5, which is 125/10, as 25/2. The usual names go to their exact fractions,
  // 23.976 and 23.98 to the same one, while 29.9 is no such name and stays 299/10.
  const std::pair<const char*, FrameRate> cases[] = {
      {"30", {30, 1}},
      {"1", {1, 1}},
      {"300", {300, 1}},
      {"29.97", {30000, 1001}},
      {"29.970", {30000, 1001}},
      {"59.94", {60000, 1001}},
      {"23.976", {24000, 1001}},
      {"23.98", {24000, 1001}},
      {"30000/1001", {30000, 1001}},
      {"25/1", {25, 1}},
      {"50/2", {25, 1}},
      {"30.0", {30, 1}},
      {"12.5", {25, 2}},
      {"29.9", {299, 10}},
      {"1.5", {3, 2}},
  };
  for (const auto& [text, rate] : cases) {
    const VideoCommand command = parse({"--fps", text, "a.cdg", "b.mp4"});
    const auto* request = std::get_if<VideoRequest>(&command);
    ASSERT_NE(request, nullptr) << text;
    EXPECT_EQ(request->frames_per_second, rate) << text;
  }
}

// The same for a key; the range in the message includes both ends, so 13 and -12.5 are just
// outside it.
std::string key_problem(const std::string& text) {
  return "--key \"" + text +
         "\": expected semitones from -12 to +12, with up to two decimals (2, -1.5)";
}

// The same for a tempo, whose range runs from half to double speed.
std::string tempo_problem(const std::string& text) {
  return "--tempo \"" + text +
         "\": expected a speed from 0.5 to 2, with up to three decimals (0.8, 1.25)";
}

// The same for a shard; parts are counted from 1, so 0/4 is as wrong as 5/4.
std::string shard_problem(const std::string& text) {
  return "--shard \"" + text + "\": expected I/N, part I of N parts, 1 <= I <= N <= 100000 (2/4)";
}

TEST(VideoCommandLine, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> arguments;
    std::string problem;
  };
  // Many values lie just past a limit: 0 and 301 frames, heights 214 and 4322, 0 and 257 jobs.
  // Height 1081 is in range but odd. After an option that needs a value, a word with a dash is
  // that value, so "--fps", "-30" is a wrong rate and not an unknown option. 2997000000/100000000
  // equals 29.97 and is refused all the same, so being in range is not enough for a fraction.
  const Case cases[] = {
      {{}, "expected the song's .cdg file and the video's name"},
      {{"/no-such-folder"},
       R"("/no-such-folder": no such song or folder (No such file or directory))"},
      {{"a.cdg", "b.mp4", "c"}, "expected two paths, got 3"},
      {{"a.cdg", "b.mp4", "--mode", "CDG"}, R"(unknown mode "CDG", expected "cdg" or "cdeg")"},
      {{"a.cdg", "b.mp4", "--fps", "0"}, fps_problem("0")},
      {{"a.cdg", "b.mp4", "--fps", "301"}, fps_problem("301")},
      {{"a.cdg", "b.mp4", "--fps", "30/0"}, fps_problem("30/0")},
      {{"a.cdg", "b.mp4", "--fps", "1/2"}, fps_problem("1/2")},
      {{"a.cdg", "b.mp4", "--fps", "29,97"}, fps_problem("29,97")},
      {{"a.cdg", "b.mp4", "--fps", "-30"}, fps_problem("-30")},
      {{"a.cdg", "b.mp4", "--fps", "30."}, fps_problem("30.")},
      {{"a.cdg", "b.mp4", "--fps", "1/2/3"}, fps_problem("1/2/3")},
      {{"a.cdg", "b.mp4", "--fps", "2997000000/100000000"}, fps_problem("2997000000/100000000")},
      {{"a.cdg", "b.mp4", "--height", "1081"},
       R"(--height "1081": expected an even number from 216 to 4320)"},
      {{"a.cdg", "b.mp4", "--height", "214"},
       R"(--height "214": expected an even number from 216 to 4320)"},
      {{"a.cdg", "b.mp4", "--height", "4322"},
       R"(--height "4322": expected an even number from 216 to 4320)"},
      {{"a.cdg", "b.mp4", "--height", "1080", "--lossless"},
       "--height and --lossless do not go together: a lossless video is the screen's own 312 x "
       "216"},
      {{"a.cdg", "b.mp4", "--audio"}, R"(option "--audio" needs a value)"},
      {{"a.cdg", "b.mp4", "--loud"}, R"(unknown option "--loud")"},
      {{"a.cdg", "b.mp4", "-x"}, R"(unknown option "-x")"},
      {{"a.cdg", "b.mp4", "--help=1"}, R"(option "--help" takes no value)"},
      {{"a.cdg", "b.mp4", "--lossless=yes"}, R"(option "--lossless" takes no value)"},
      {{"a.cdg", "b.mp4", "--audio", "a.mp3", "--no-audio"},
       "--audio and --no-audio ask for opposite things"},
      {{"a.cdg", "b.mp4", "--jobs", "2"},
       R"(option "--jobs" goes with folders of songs, or with --out-dir)"},
      {{"a.cdg", "b.mp4", "--dry-run"},
       R"(option "--dry-run" goes with folders of songs, or with --out-dir)"},
      {{"--out-dir=v"}, "expected the folders or songs whose videos go under --out-dir"},
      {{".", "--prefer", "cdg"}, R"(--prefer "cdg": expected "zip" or "pair")"},
      {{".", "--shard", "0/4"}, shard_problem("0/4")},
      {{".", "--shard", "5/4"}, shard_problem("5/4")},
      {{".", "--shard", "1"}, shard_problem("1")},
      {{".", "--shard", "1/0"}, shard_problem("1/0")},
      {{".", "--jobs", "0"}, R"(--jobs "0": expected a whole number from 1 to 256)"},
      {{".", "--jobs", "257"}, R"(--jobs "257": expected a whole number from 1 to 256)"},
      {{".", "--format", "avi"}, R"(--format "avi": expected "mp4", "mkv" or "mov")"},
      {{".", "--audio", "a.mp3"},
       "--audio names the sound of one song; with a folder each song's sound is the one beside "
       "it"},
      {{"a.cdg", "b.mp4", "--key", "13"}, key_problem("13")},
      {{"a.cdg", "b.mp4", "--key", "-12.5"}, key_problem("-12.5")},
      {{"a.cdg", "b.mp4", "--key", "1.234"}, key_problem("1.234")},
      {{"a.cdg", "b.mp4", "--key", "two"}, key_problem("two")},
      {{"a.cdg", "b.mp4", "--tempo", "0"}, tempo_problem("0")},
      {{"a.cdg", "b.mp4", "--tempo", "abc"}, tempo_problem("abc")},
      {{"a.cdg", "b.mp4", "--tempo", "2.5"}, tempo_problem("2.5")},
      {{"a.cdg", "b.mp4", "--tempo", "-1"}, tempo_problem("-1")},
      {{"a.cdg", "b.mp4", "--channel", "middle"},
       R"(--channel "middle": expected "left", "right" or "both")"},
      {{"a.cdg", "b.mp4", "--key"}, R"(option "--key" needs a value)"},
  };
  for (const Case& test : cases) {
    const VideoCommand command = parse(test.arguments);
    const auto* error = std::get_if<UsageError>(&command);
    // The message names the expected problem, as the loop sets no trace to tell the cases apart.
    // ASSERT also keeps a null pointer from being used below.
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
  // Help that was asked for is a result and no error, so standard error stays empty and the status
  // is 0.
  EXPECT_EQ(result.stderr_text, "");
}

TEST(VideoBinary, VersionGoesToStandardOutput) {
  const RunResult result = run_tilegrab_video({"--version"});
  EXPECT_EQ(result.exit_status, 0);
  // The constant has no line end of its own; the program adds it, and nothing else may be printed.
  EXPECT_EQ(result.stdout_text, std::string(kVideoVersionText) + "\n");
}

TEST(VideoBinary, AUsageErrorEndsWithStatus2AndTheShortUsage) {
  const RunResult result = run_tilegrab_video({});
  // Status 2 marks a usage error, and standard output stays empty, so a caller that reads it gets
  // no message mixed into its data.
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.stdout_text, "");
  EXPECT_EQ(result.stderr_text,
            "tilegrab-video: expected the song's .cdg file and the video's name\n" +
                std::string(kVideoUsageText) + "\n");
}

// A value out of range stops the run before anything is read or written.
TEST(VideoBinary, AWrongValueWritesNothing) {
  const testing::TempDir dir;
  // The song is there, so a missing input cannot be what stops the run, and the status has to come
  // from the option's value.
  testing::write_file(dir.file("song.cdg"), testing::red_song());
  // One wrong value for each of the three options that change the sound, written as a single
  // argument with "=".
  for (const char* option : {"--key=13", "--tempo=0", "--channel=middle"}) {
    const RunResult result = run_tilegrab_video({option, "song.cdg", "out.mp4"}, dir.path());
    EXPECT_EQ(result.exit_status, 2) << option;
    // A refused run must not leave even an empty video behind. All three runs share the folder, so
    // a file left by one would fail the later checks as well.
    EXPECT_FALSE(testing::file_exists(dir.file("out.mp4"))) << option;
  }
}

}  // namespace
}  // namespace tilegrab
