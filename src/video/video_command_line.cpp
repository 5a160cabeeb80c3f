// video_command_line.cpp - tilegrab-video's options and arguments, and the help text
#include "video/video_command_line.hpp"

#include <getopt.h>

#include <array>
#include <vector>

#include "common/text_escape.hpp"
#include "input/decode_mode_word.hpp"
#include "input/read_number.hpp"
#include "video/frame_clock.hpp"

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
    "                 pack; the last screen stays until the sound ends if that is later\n"
    "  --mode MODE    cdg (the default: graphics packs only) or cdeg (extended graphics too)\n"
    "  --fps N        N frames a second at a constant rate (1 to 300), each within half a\n"
    "                 frame of its screen; without it each frame starts exactly at its pack\n"
    "  --lossless     RGB H.264 without loss at 312 x 216, for comparing and archiving\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Exit status: 0 done, 2 a wrong command line, 101 a failure (reported on standard error;\n"
    "no video is left then).";

const std::string_view kVideoVersionText = "tilegrab-video " TILEGRAB_VERSION;

const std::string_view kVideoUsageText =
    "usage: tilegrab-video [--audio FILE] [--mode cdg|cdeg] [--fps N] [--lossless] song.cdg "
    "video.mp4\n"
    "Try 'tilegrab-video --help' for more.";

namespace {

constexpr std::uint64_t kMinFramesPerSecond = 1;

// Codes of the long options without a letter, past every character.
constexpr int kFirstLongOption = 128;

enum OptionCode : int {
  kHelp = 'h',
  kAudio = kFirstLongOption,
  kMode,
  kFps,
  kLossless,
  kVersion,
};

constexpr std::array<option, 7> kOptions{{
    {"audio", required_argument, nullptr, kAudio},
    {"mode", required_argument, nullptr, kMode},
    {"fps", required_argument, nullptr, kFps},
    {"lossless", no_argument, nullptr, kLossless},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};

std::string quoted(std::string_view text) {
  return quote_for_message(text);
}

std::variant<DecodeMode, UsageError> read_mode(std::string_view text) {
  const Result<DecodeMode> mode = read_decode_mode(text);
  if (!mode) {
    return UsageError{mode.error().text()};
  }
  return *mode;
}

std::variant<std::uint32_t, UsageError> read_fps(std::string_view text) {
  const auto number = read_number(text);
  const auto* value = std::get_if<std::uint64_t>(&number);
  if (value == nullptr || *value < kMinFramesPerSecond || *value > kPacksPerSecond) {
    return UsageError{"--fps " + quoted(text) + ": expected a whole number from 1 to 300"};
  }
  return static_cast<std::uint32_t>(*value);
}

// The option that getopt_long could not take, for the message: a short option by its letter
// (it may stand in a group, "-xv"), a long one as the argument it was looking at.
std::string rejected_option(const std::vector<char*>& argv, int letter) {
  if (letter > ' ' && letter < kFirstLongOption) {
    return std::string("-") + static_cast<char>(letter);
  }
  return argv[static_cast<std::size_t>(optind) - 1];
}

}  // namespace

VideoCommand parse_video_command_line(std::span<const char* const> arguments) {
  // getopt_long permutes its argument array, so it works on a copy with the program name first.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>("tilegrab-video"));
  for (const char* argument : arguments) {
    argv.push_back(const_cast<char*>(argument));
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);

  VideoRequest request;
  bool help = false;
  bool version = false;
  opterr = 0;  // the problems are ours to word
  optind = 0;  // 0 starts a new scan in glibc
  while (true) {
    const int code = getopt_long(argc, argv.data(), ":h", kOptions.data(), nullptr);
    if (code == -1) {
      break;
    }
    switch (code) {
      case kHelp:
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      case kAudio:
        request.audio_path = std::string(optarg);
        break;
      case kLossless:
        request.quality = VideoQuality::Lossless;
        break;
      case kMode: {
        auto mode = read_mode(optarg);
        if (auto* error = std::get_if<UsageError>(&mode)) {
          return *error;
        }
        request.mode = std::get<DecodeMode>(mode);
        break;
      }
      case kFps: {
        auto fps = read_fps(optarg);
        if (auto* error = std::get_if<UsageError>(&fps)) {
          return *error;
        }
        request.frames_per_second = std::get<std::uint32_t>(fps);
        break;
      }
      case ':':
        return UsageError{"option " + quoted(rejected_option(argv, optopt)) + " needs a value"};
      default:
        return UsageError{"unknown option " + quoted(rejected_option(argv, optopt))};
    }
  }
  if (help) {
    return ShowHelp{};
  }
  if (version) {
    return ShowVersion{};
  }
  const int paths = argc - optind;
  if (paths != 2) {
    return UsageError{paths < 2 ? "expected the song's .cdg file and the video's name"
                                : "expected two paths, got " + std::to_string(paths)};
  }
  request.input_path = argv[static_cast<std::size_t>(optind)];
  request.output_path = argv[static_cast<std::size_t>(optind) + 1];
  return request;
}

}  // namespace tilegrab
