// video_command_line.hpp - tilegrab-video's options and arguments, and the help text
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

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

using VideoCommand = std::variant<ShowHelp, ShowVersion, UsageError, VideoRequest>;

// Reads the arguments after the program path, GNU style: options before, between or after the
// two paths, "--opt value" or "--opt=value", and "--" before paths that start with '-'.
VideoCommand parse_video_command_line(std::span<const char* const> arguments);

}  // namespace tilegrab
