// video_command_line.cpp - tilegrab-video's options and arguments, and the help text
#include "video/video_command_line.hpp"

#include <getopt.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/text_escape.hpp"
#include "input/decode_mode_word.hpp"
#include "input/read_number.hpp"
#include "video/frame_clock.hpp"
#include "video/frame_rate_text.hpp"
#include "video/picture_layout.hpp"

namespace tilegrab {

const std::string_view kVideoHelpText =
    "usage: tilegrab-video [options] song.cdg video.mp4\n"
    "\n"
    "Makes one video of a karaoke song's graphics: every screen from its first pack until the\n"
    "next one, 300 packs a second, with the song's sound if it is given. The video's container\n"
    "follows its name's extension (.mp4, .mov, .mkv).\n"
    "\n"
    "options:\n"
    "  --audio FILE   copy the sound of FILE (song.mp3) into the video, starting with the first\n"
    "                 pack, and its title, artist and album; the last screen stays until the\n"
    "                 sound ends if that is later\n"
    "  --mode MODE    cdg (the default: graphics packs only) or cdeg (extended graphics too)\n"
    "  --height N     a 16:9 picture N pixels high (even, 216 to 4320; 1080 for a TV): the\n"
    "                 screen scaled by the largest whole number that fits, in its border colour;\n"
    "                 without it the screen at twice its size, 624 x 432\n"
    "  --fps RATE     a constant rate from 1 to 300 frames a second (30, 29.97, 30000/1001),\n"
    "                 each frame within half a frame of its screen; without it each frame starts\n"
    "                 exactly at its pack\n"
    "  --lossless     RGB H.264 without loss at 312 x 216, for comparing and archiving; browsers\n"
    "                 and most players do not play it\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 done, 2 a wrong command line, 101 a failure (reported on standard error;\n"
    "no video is left then).";

const std::string_view kVideoVersionText = "tilegrab-video " TILEGRAB_VERSION;

const std::string_view kVideoUsageText =
    "usage: tilegrab-video [--audio FILE] [--mode cdg|cdeg] [--height N] [--fps RATE] "
    "[--lossless]\n"
    "                      song.cdg video.mp4\n"
    "Try 'tilegrab-video --help' for more.";

namespace {

// The smallest picture that holds the screen whole.
constexpr std::uint64_t kMinPictureHeight = 216;

// Codes of the long options without a letter, past every character.
constexpr int kFirstLongOption = 128;

enum OptionCode : int {
  kHelp = 'h',
  kAudio = kFirstLongOption,
  kMode,
  kFps,
  kHeight,
  kLossless,
  kVersion,
};

constexpr std::array<option, 8> kOptions{{
    {"audio", required_argument, nullptr, kAudio},
    {"mode", required_argument, nullptr, kMode},
    {"fps", required_argument, nullptr, kFps},
    {"height", required_argument, nullptr, kHeight},
    {"lossless", no_argument, nullptr, kLossless},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};

std::string quoted(std::string_view text) {
  return quote_for_message(text);
}

// A wrong option value, or none when the value was taken.
using OptionProblem = std::optional<UsageError>;

OptionProblem read_mode(std::string_view text, DecodeMode& mode) {
  const Result<DecodeMode> named = read_decode_mode(text);
  if (!named) {
    return UsageError{named.error().text()};
  }
  mode = *named;
  return std::nullopt;
}

OptionProblem read_fps(std::string_view text, std::optional<FrameRate>& frames_per_second) {
  frames_per_second = read_frame_rate(text);
  if (!frames_per_second) {
    return UsageError{"--fps " + quoted(text) +
                      ": expected frames a second from 1 to 300: a whole number, a decimal "
                      "(29.97) or a fraction (30000/1001)"};
  }
  return std::nullopt;
}

OptionProblem read_height(std::string_view text, std::optional<std::uint32_t>& height) {
  const auto number = read_number(text);
  const auto* value = std::get_if<std::uint64_t>(&number);
  if (value == nullptr || *value < kMinPictureHeight || *value > kMaxPictureHeight ||
      *value % 2 != 0) {
    return UsageError{"--height " + quoted(text) + ": expected an even number from 216 to 4320"};
  }
  height = static_cast<std::uint32_t>(*value);
  return std::nullopt;
}

// getopt_long permutes its argument array, so it works on a copy with the program name first
// and a null pointer last.
std::vector<char*> getopt_copy(std::span<const char* const> arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>("tilegrab-video"));
  for (const char* argument : arguments) {
    argv.push_back(const_cast<char*>(argument));
  }
  argv.push_back(nullptr);
  return argv;
}

// The option that getopt_long could not take, for the message: a short option by its letter
// (it may stand in a group, "-xv"), a long one as the argument it was looking at.
std::string rejected_option(const std::vector<char*>& argv, int letter) {
  if (letter > ' ' && letter < kFirstLongOption) {
    return std::string("-") + static_cast<char>(letter);
  }
  return argv[static_cast<std::size_t>(optind) - 1];
}

// What the options ask for; help and version are answered only once every option is read.
struct Options {
  VideoRequest request;
  bool help = false;
  bool version = false;
};

// Applies the option that getopt_long returned as `code`, its value in optarg, to `options`.
OptionProblem apply_option(int code, const std::vector<char*>& argv, Options& options) {
  switch (code) {
    case kHelp:
      options.help = true;
      return std::nullopt;
    case kVersion:
      options.version = true;
      return std::nullopt;
    case kAudio:
      options.request.audio_path = std::string(optarg);
      return std::nullopt;
    case kLossless:
      options.request.quality = VideoQuality::Lossless;
      return std::nullopt;
    case kMode:
      return read_mode(optarg, options.request.mode);
    case kFps:
      return read_fps(optarg, options.request.frames_per_second);
    case kHeight:
      return read_height(optarg, options.request.height);
    case ':':
      return UsageError{"option " + quoted(rejected_option(argv, optopt)) + " needs a value"};
    default:
      return UsageError{"unknown option " + quoted(rejected_option(argv, optopt))};
  }
}

// Reads every option of `argv` into `options`, stopping at the first wrong one. getopt_long
// leaves the arguments that are not options at the end of `argv`, from optind on.
OptionProblem read_options(std::vector<char*>& argv, Options& options) {
  const int argc = static_cast<int>(argv.size() - 1);
  opterr = 0;  // the problems are ours to word
  optind = 0;  // 0 starts a new scan in glibc
  while (true) {
    const int code = getopt_long(argc, argv.data(), ":h", kOptions.data(), nullptr);
    if (code == -1) {
      return std::nullopt;
    }
    if (OptionProblem problem = apply_option(code, argv, options)) {
      return problem;
    }
  }
}

// The song's and the video's path, the two arguments that are not options, into `request`.
OptionProblem read_paths(std::span<char* const> paths, VideoRequest& request) {
  if (paths.size() != 2) {
    return UsageError{paths.size() < 2 ? "expected the song's .cdg file and the video's name"
                                       : "expected two paths, got " + std::to_string(paths.size())};
  }
  request.input_path = paths[0];
  request.output_path = paths[1];
  return std::nullopt;
}

}  // namespace

VideoCommand parse_video_command_line(std::span<const char* const> arguments) {
  std::vector<char*> argv = getopt_copy(arguments);
  Options options;
  if (OptionProblem problem = read_options(argv, options)) {
    return *std::move(problem);
  }
  if (options.help) {
    return ShowHelp{};
  }
  if (options.version) {
    return ShowVersion{};
  }
  if (options.request.height && options.request.quality == VideoQuality::Lossless) {
    return UsageError{
        "--height and --lossless do not go together: a lossless video is the "
        "screen's own 312 x 216"};
  }
  // Past the options and before the null pointer at the end.
  const auto paths = std::span<char* const>(argv).subspan(static_cast<std::size_t>(optind));
  if (OptionProblem problem = read_paths(paths.first(paths.size() - 1), options.request)) {
    return *std::move(problem);
  }
  return std::move(options.request);
}

}  // namespace tilegrab
