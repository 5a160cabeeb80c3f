// video_command_line.hpp - tilegrab-video's options and arguments, and the help text
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "library/library_request.hpp"
#include "video/video_settings.hpp"

namespace tilegrab {

// The help text for --help, on standard output (the caller adds the last line feed).
extern const std::string_view kVideoHelpText;

// "tilegrab-video <version>", for --version.
extern const std::string_view kVideoVersionText;

// The short usage that follows a usage error on standard error.
extern const std::string_view kVideoUsageText;

struct ShowHelp {};
struct ShowVersion {};

// The command line is wrong: what is wrong, for the line before the short usage.
struct UsageError {
  std::string problem;
};

using VideoCommand = std::variant<ShowHelp, ShowVersion, UsageError, VideoRequest, LibraryRequest>;

// Reads the arguments after the program path, GNU style: options before, between or after the
// paths, "--opt value" or "--opt=value", and "--" before paths that start with '-'. Two paths
// of which neither is a folder are one song and its video (a VideoRequest); with a folder among
// the paths, each path is a folder of songs or a song (a LibraryRequest), which --audio cannot
// go with. --format, --out-dir and --jobs go with folders only. With kOutcomeOption, which a
// folder run gives the run of each of its songs, the two paths are always one song and its
// video.
VideoCommand parse_video_command_line(std::span<const char* const> arguments);

}  // namespace tilegrab
