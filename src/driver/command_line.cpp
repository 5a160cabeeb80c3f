// command_line.cpp - the three command forms and the operation each one selects
#include "driver/command_line.hpp"

#include <string>

#include "common/fatal_failure.hpp"
#include "common/text_escape.hpp"
#include "driver/read_number.hpp"

namespace tilegrab {

const std::string_view kUsageText =
    "usage:\n"
    "  Output Single frame pack_number to out.png:\n"
    "    tilegrab disc.cdg out.png pack_number [mode]\n"
    "\n"
    "  Output all frames that are unchanged for min_held_packs packs, named like "
    "out_base_0000000.png:\n"
    "    tilegrab disc.cdg out_base --held-frames min_held_packs [mode]\n"
    "\n"
    "  Display histogram of hold lengths:\n"
    "    tilegrab disc.cdg --hold-histogram [mode]";

namespace {

constexpr std::string_view kHoldHistogramWord = "--hold-histogram";
constexpr std::string_view kHeldFramesWord = "--held-frames";
constexpr std::string_view kPackNumberName = "pack_number";
constexpr std::string_view kMinHeldPacksName = "--held-frames min_held_packs";

constexpr std::size_t kMinArguments = 2;
constexpr std::size_t kMaxArguments = 5;

// `name` identifies the argument in the failure message.
std::uint64_t number_or_fail(std::string_view argument, std::string_view name) {
  if (!is_valid_utf8(argument)) {
    fatal_failure(name);
  }
  const auto number = read_number(argument);
  if (const auto* error = std::get_if<NumberError>(&number)) {
    fatal_failure(std::string(name) + ": " + number_error_text(*error));
  }
  return std::get<std::uint64_t>(number);
}

DecodeMode mode_or_fail(std::string_view argument) {
  if (!is_valid_utf8(argument)) {
    fatal_failure("bad unicode in mode");
  }
  if (argument == "cdg") {
    return DecodeMode::cdg;
  }
  if (argument == "cdeg") {
    return DecodeMode::cdeg;
  }
  fatal_failure("unknown mode " + quote_for_message(argument) + R"(, expected "cdg" or "cdeg")");
}

}  // namespace

Operation parse_command_line(std::span<const char* const> arguments) {
  const std::size_t count = arguments.size();
  if (count < kMinArguments || count > kMaxArguments) {
    return ShowUsage{};
  }
  // Argument k (1-based, after the program path) is arguments[k - 1].
  const auto argument = [&](std::size_t k) { return std::string_view(arguments[k - 1]); };
  const char* input_path = arguments[0];

  if (argument(2) == kHoldHistogramWord) {
    if (count == 2) {
      return HoldHistogram{input_path, DecodeMode::cdg};
    }
    if (count == 3) {
      return HoldHistogram{input_path, mode_or_fail(argument(3))};
    }
    return ShowUsage{};
  }
  if (count == 2) {
    return ShowUsage{};
  }
  if (argument(3) == kHeldFramesWord) {
    if (count == 3) {
      return ShowUsage{};
    }
    const std::uint64_t min_held_packs = number_or_fail(argument(4), kMinHeldPacksName);
    const DecodeMode mode = count == 5 ? mode_or_fail(argument(5)) : DecodeMode::cdg;
    return HeldFrames{input_path, argument(2), min_held_packs, mode};
  }
  if (count == 5) {
    return ShowUsage{};
  }
  const std::uint64_t pack_number = number_or_fail(argument(3), kPackNumberName);
  const DecodeMode mode = count == 4 ? mode_or_fail(argument(4)) : DecodeMode::cdg;
  return SingleFrame{input_path, arguments[1], pack_number, mode};
}

}  // namespace tilegrab
