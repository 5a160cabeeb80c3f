// video_command_line.cpp - tilegrab-video's options and arguments, and the help text
#include "video/video_command_line.hpp"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "common/os_error.hpp"
#include "common/text_escape.hpp"
#include "input/decode_mode_word.hpp"
#include "input/read_number.hpp"
#include "input/sound_change.hpp"
#include "library/song_outcome.hpp"
#include "timeline/frame_clock.hpp"
#include "timeline/frame_rate_text.hpp"
#include "timeline/picture_layout.hpp"

namespace tilegrab {

const std::string_view kVideoHelpText =
    "usage: tilegrab-video [options] song.cdg video.mp4\n"
    "       tilegrab-video [options] FOLDER... [song.cdg...]\n"
    "       tilegrab-video [options] --out-dir DIR song.cdg...\n"
    "\n"
    "Makes one video of a karaoke song's graphics: every screen from its first pack until the\n"
    "next one, 300 packs a second, with the song's sound. The video's container follows its\n"
    "name's extension (.mp4, .mov, .mkv). The sound is a zipped song's own, or else the file\n"
    "beside the song of the same name, any case, ending in .mp3, .ogg, .wav, .flac or .m4a\n"
    "(the first of these there is), unless --audio or --no-audio says otherwise; a line on\n"
    "standard error names it. Sound the container cannot hold is encoded as AAC at 192 kb/s;\n"
    "other sound is copied as it is, unless --key, --tempo or --channel change it: it is then\n"
    "encoded (AAC in .mp4 and .mov), and the video's comment tag records the change.\n"
    "\n"
    "With a folder among the paths (or --out-dir), every song below each folder (.cdg and\n"
    ".zip files, any case), and every song named, gets its video beside it, several at a\n"
    "time, and a line names the sound it took. Every path is a song of its own, a hard or\n"
    "symbolic link too; links that lead out of the folder or into a loop are named and\n"
    "passed over. A video is made again only where the record it carries of what it was\n"
    "made from (the song's and the sound's contents, the settings, --key, --tempo and\n"
    "--channel among them) no longer holds, whatever the files' times say. A video of a\n"
    "changed song is named with the change, \"Song [key +2].mp4\", \"Song [key -1.5,\n"
    "tempo 0.8, channel left].mp4\", beside the song's own. A summary of the songs\n"
    "converted, skipped, duplicate and failed ends the run.\n"
    "\n"
    "options:\n"
    "  --audio FILE   the sound of FILE (song.mp3) in the video, starting with the first\n"
    "                 pack, and its title, artist and album; the last screen stays until the\n"
    "                 sound ends if that is later\n"
    "  --no-audio     a video without sound, even where a sound lies beside the song\n"
    "  --mode MODE    cdg (the default: graphics packs only) or cdeg (extended graphics too)\n"
    "  --height N     a 16:9 picture N pixels high (even, 216 to 4320; 1080 for a TV): the\n"
    "                 screen scaled by the largest whole number that fits, in its border colour;\n"
    "                 without it the screen at twice its size, 624 x 432\n"
    "  --fps RATE     a constant rate from 1 to 300 frames a second (30, 29.97, 30000/1001),\n"
    "                 each frame within half a frame of its screen; without it each frame starts\n"
    "                 exactly at its pack\n"
    "  --lossless     RGB H.264 without loss at 312 x 216, for comparing and archiving; many\n"
    "                 players do not play it (Chromium does)\n"
    "  --key N        the sound N semitones higher, or lower (-2), from -12 to +12 with up to\n"
    "                 two decimals (-1.5), its tempo kept\n"
    "  --tempo F      the song F times as fast, from 0.5 to 2 with up to three decimals (0.8):\n"
    "                 the sound stretched with its key kept, and every screen at its first\n"
    "                 pack's stretched time, pack k at k / (300 F) s\n"
    "  --channel CH   left or right: that channel of the sound in both speakers (a multiplex\n"
    "                 disc's guide vocal on or off); both (the default): the sound as it is\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "options for folders:\n"
    "  --format EXT   the videos' container: mp4 (the default), mkv or mov\n"
    "  --out-dir DIR  the videos under DIR, in folders as the songs are below their folder\n"
    "                 (with several folders, each under its own name); songs named alone\n"
    "                 go straight into DIR\n"
    "  --jobs N       N songs at once (1 to 256); by default as many as keep the processors\n"
    "                 busy\n"
    "  --prefer FORM  of a song both zipped and as a pair in one folder, which makes the\n"
    "                 video: zip (the default) or pair; the other is a duplicate\n"
    "  --force        make every video again, up to date or not\n"
    "  --dry-run      say on standard output what would be made (with which sound),\n"
    "                 skipped and failed, and why; make nothing\n"
    "  --log FILE     one line of JSON for each song in FILE, written as it ends\n"
    "  --shard I/N    only part I of N (1/4 to 4/4): the same song is always in the same\n"
    "                 part, so that N machines can share a library\n"
    "\n"
    "Exit status: 0 done, 2 a wrong command line, 101 a failure (reported on standard error;\n"
    "no video is left then), or with folders: some song failed.";

const std::string_view kVideoVersionText = "tilegrab-video " TILEGRAB_VERSION;

const std::string_view kVideoUsageText =
    "usage: tilegrab-video [--audio FILE | --no-audio] [--mode cdg|cdeg] [--height N] "
    "[--fps RATE]\n"
    "                      [--lossless] [--key N] [--tempo F] [--channel left|right|both]\n"
    "                      song.cdg video.mp4\n"
    "       tilegrab-video [options] [--format mp4|mkv|mov] [--out-dir DIR] [--jobs N] [--force]\n"
    "                      [--dry-run] [--prefer zip|pair] [--log FILE] [--shard I/N]\n"
    "                      FOLDER... [song.cdg...]\n"
    "Try 'tilegrab-video --help' for more.";

namespace {

// The smallest picture that holds the screen whole.
constexpr std::uint64_t kMinPictureHeight = 216;
constexpr std::uint64_t kMaxJobs = 256;
constexpr std::uint64_t kMaxShards = 100'000;

// The containers a folder's videos may be made in, by the extension they get.
constexpr std::array<std::string_view, 3> kLibraryFormats{"mp4", "mkv", "mov"};

// Codes of the long options without a letter, past every character.
constexpr int kFirstLongOption = 128;

enum OptionCode : int {
  kHelp = 'h',
  kAudio = kFirstLongOption,
  kNoAudio,
  kMode,
  kFps,
  kHeight,
  kLossless,
  kKey,
  kTempo,
  kChannel,
  kFormat,
  kOutDir,
  kJobs,
  kVersion,
  kOutcome,
  kForce,
  kDryRun,
  kPrefer,
  kLog,
  kShard,
};

constexpr std::array<option, 21> kOptions{{
    {"audio", required_argument, nullptr, kAudio},
    {"no-audio", no_argument, nullptr, kNoAudio},
    {"mode", required_argument, nullptr, kMode},
    {"fps", required_argument, nullptr, kFps},
    {"height", required_argument, nullptr, kHeight},
    {"lossless", no_argument, nullptr, kLossless},
    {"key", required_argument, nullptr, kKey},
    {"tempo", required_argument, nullptr, kTempo},
    {"channel", required_argument, nullptr, kChannel},
    {"format", required_argument, nullptr, kFormat},
    {"out-dir", required_argument, nullptr, kOutDir},
    {"jobs", required_argument, nullptr, kJobs},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {kOutcomeOption, required_argument, nullptr, kOutcome},
    {"force", no_argument, nullptr, kForce},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"prefer", required_argument, nullptr, kPrefer},
    {"log", required_argument, nullptr, kLog},
    {"shard", required_argument, nullptr, kShard},
    {nullptr, 0, nullptr, 0},
}};

// The options that shape a run over folders rather than one song's video; every other option
// that a command line gives is handed on to each song's run.
constexpr std::array<int, 8> kLibraryOptions{kFormat, kOutDir, kJobs, kForce,
                                             kDryRun, kPrefer, kLog,  kShard};
// --audio names one song's sound, help and version end the run before any song, and the
// outcome's descriptor is the folder run's to give.
constexpr std::array<int, 4> kNotHandedOn{kAudio, kHelp, kVersion, kOutcome};

bool is_one_of(int code, std::span<const int> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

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

OptionProblem read_key(std::string_view text, SoundChange& change) {
  const std::optional<std::int32_t> cents = read_key_cents(text);
  if (!cents) {
    return UsageError{"--key " + quoted(text) +
                      ": expected semitones from -12 to +12, with up to two decimals (2, -1.5)"};
  }
  change.key_cents = *cents;
  return std::nullopt;
}

OptionProblem read_tempo(std::string_view text, SoundChange& change) {
  const std::optional<std::uint32_t> tempo = read_tempo_thousandths(text);
  if (!tempo) {
    return UsageError{"--tempo " + quoted(text) +
                      ": expected a speed from 0.5 to 2, with up to three decimals (0.8, 1.25)"};
  }
  change.tempo_thousandths = *tempo;
  return std::nullopt;
}

OptionProblem read_channel(std::string_view text, SoundChange& change) {
  const std::optional<SoundChannel> channel = read_sound_channel(text);
  if (!channel) {
    return UsageError{"--channel " + quoted(text) + R"(: expected "left", "right" or "both")"};
  }
  change.channel = *channel;
  return std::nullopt;
}

OptionProblem read_jobs(std::string_view text, std::optional<std::size_t>& jobs) {
  const auto number = read_number(text);
  const auto* value = std::get_if<std::uint64_t>(&number);
  if (value == nullptr || *value < 1 || *value > kMaxJobs) {
    return UsageError{"--jobs " + quoted(text) + ": expected a whole number from 1 to 256"};
  }
  jobs = static_cast<std::size_t>(*value);
  return std::nullopt;
}

// A container by its extension in any case, as extensions of names are matched; the videos'
// names get it in lower case.
OptionProblem read_format(std::string_view text, std::string& extension) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char letter) {
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter;
  });
  if (std::find(kLibraryFormats.begin(), kLibraryFormats.end(), lower) == kLibraryFormats.end()) {
    return UsageError{"--format " + quoted(text) + R"(: expected "mp4", "mkv" or "mov")"};
  }
  extension = lower;
  return std::nullopt;
}

OptionProblem read_prefer(std::string_view text, PreferredForm& prefer) {
  if (text != "zip" && text != "pair") {
    return UsageError{"--prefer " + quoted(text) + R"(: expected "zip" or "pair")"};
  }
  prefer = text == "zip" ? PreferredForm::zip : PreferredForm::pair;
  return std::nullopt;
}

// "I/N": part I of N, from 1 to N.
OptionProblem read_shard(std::string_view text, std::optional<Shard>& shard) {
  const std::size_t slash = text.find('/');
  const auto index = read_number(text.substr(0, slash));
  const auto count =
      slash == std::string_view::npos ? decltype(index){} : read_number(text.substr(slash + 1));
  const auto* part = std::get_if<std::uint64_t>(&index);
  const auto* parts = std::get_if<std::uint64_t>(&count);
  if (part == nullptr || parts == nullptr || *parts < 1 || *parts > kMaxShards || *part < 1 ||
      *part > *parts) {
    return UsageError{"--shard " + quoted(text) +
                      ": expected I/N, part I of N parts, 1 <= I <= N <= 100000 (2/4)"};
  }
  shard = Shard{static_cast<std::uint32_t>(*part), static_cast<std::uint32_t>(*parts)};
  return std::nullopt;
}

// The descriptor a folder run gave its song's run for its outcome record: one that is open.
OptionProblem read_outcome_descriptor(std::string_view text, std::optional<int>& descriptor) {
  const auto number = read_number(text);
  const auto* value = std::get_if<std::uint64_t>(&number);
  if (value == nullptr || *value > INT_MAX || ::fcntl(static_cast<int>(*value), F_GETFD) < 0) {
    return UsageError{std::string("--") + kOutcomeOption + " " + quoted(text) +
                      ": expected an open descriptor"};
  }
  descriptor = static_cast<int>(*value);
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

// The long name of the option whose code is `code`, if it takes no value: getopt_long gives its
// code as optopt when "--name=value" gives it one.
const char* option_without_value(int code) {
  for (const option& known : kOptions) {
    if (known.name != nullptr && known.val == code && known.has_arg == no_argument) {
      return known.name;
    }
  }
  return nullptr;
}

// The option of `code` as one argument, "--name" or "--name=value", for a song's run; "--name"
// without a value.
std::string as_one_argument(int code, const char* value) {
  const auto* entry = std::find_if(kOptions.begin(), kOptions.end(),
                                   [code](const option& known) { return known.val == code; });
  std::string argument = std::string("--") + entry->name;
  if (entry->has_arg != no_argument && value != nullptr) {
    argument += '=';
    argument += value;
  }
  return argument;
}

// What the options ask for; help and version are answered only once every option is read.
struct Options {
  VideoRequest request;
  LibraryRequest library;
  std::optional<int> first_library_option;  // for the refusal of one with a single song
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
    case kNoAudio:
      options.request.no_audio = true;
      options.library.no_audio = true;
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
    case kKey:
      return read_key(optarg, options.request.sound_change);
    case kTempo:
      return read_tempo(optarg, options.request.sound_change);
    case kChannel:
      return read_channel(optarg, options.request.sound_change);
    case kFormat:
      return read_format(optarg, options.library.extension);
    case kOutDir:
      options.library.out_dir = std::string(optarg);
      return std::nullopt;
    case kJobs:
      return read_jobs(optarg, options.library.jobs);
    case kForce:
      options.library.force = true;
      return std::nullopt;
    case kDryRun:
      options.library.dry_run = true;
      return std::nullopt;
    case kPrefer:
      return read_prefer(optarg, options.library.prefer);
    case kLog:
      options.library.log = std::string(optarg);
      return std::nullopt;
    case kShard:
      return read_shard(optarg, options.library.shard);
    case kOutcome:
      return read_outcome_descriptor(optarg, options.request.outcome_descriptor);
    case ':':
      return UsageError{"option " + quoted(rejected_option(argv, optopt)) + " needs a value"};
    default:
      // No short option is unknown under the code of a long one, nor "-h": this is "--help=1".
      if (const char* name = option_without_value(optopt)) {
        return UsageError{"option " + quoted(std::string("--") + name) + " takes no value"};
      }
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
    if (is_one_of(code, kLibraryOptions)) {
      if (!options.first_library_option) {
        options.first_library_option = code;
      }
    } else if (!is_one_of(code, kNotHandedOn)) {
      options.library.song_options.push_back(as_one_argument(code, optarg));
    }
  }
}

bool is_folder(const char* path) {
  struct stat status {};
  return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// The song's and the video's path, the two arguments that are not options, into `request`.
OptionProblem read_paths(std::span<char* const> paths, VideoRequest& request) {
  if (struct stat status{}; paths.size() == 1 && ::stat(paths[0], &status) != 0) {
    return UsageError{quoted(paths[0]) + ": no such song or folder (" + os_error_text(errno) + ")"};
  }
  if (paths.size() != 2) {
    return UsageError{paths.size() < 2 ? "expected the song's .cdg file and the video's name"
                                       : "expected two paths, got " + std::to_string(paths.size())};
  }
  request.input_path = paths[0];
  request.output_path = paths[1];
  return std::nullopt;
}

// With a folder among the paths, or --out-dir: the run over folders and songs, with what a single
// song's options cannot ask for there.
VideoCommand library_command(std::span<char* const> paths, Options& options) {
  if (options.request.audio_path) {
    return UsageError{
        "--audio names the sound of one song; with a folder each song's sound is "
        "the one beside it"};
  }
  if (paths.empty()) {
    return UsageError{"expected the folders or songs whose videos go under --out-dir"};
  }
  options.library.paths.assign(paths.begin(), paths.end());
  options.library.sound_change = options.request.sound_change;
  options.library.settings = video_settings_text(options.request);
  return std::move(options.library);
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
  if (options.request.audio_path && options.request.no_audio) {
    return UsageError{"--audio and --no-audio ask for opposite things"};
  }
  // Past the options and before the null pointer at the end.
  const auto all = std::span<char* const>(argv).subspan(static_cast<std::size_t>(optind));
  const auto paths = all.first(all.size() - 1);
  // The run of one song of a folder run is never a folder run, whatever its paths are.
  if (!options.request.outcome_descriptor &&
      (options.library.out_dir || std::any_of(paths.begin(), paths.end(), is_folder))) {
    return library_command(paths, options);
  }
  if (options.first_library_option) {
    const std::string name = as_one_argument(*options.first_library_option, nullptr);
    return UsageError{"option " + quoted(name.substr(0, name.find('='))) +
                      " goes with folders of songs, or with --out-dir"};
  }
  if (OptionProblem problem = read_paths(paths, options.request)) {
    return *std::move(problem);
  }
  return std::move(options.request);
}

}  // namespace tilegrab
