// command_line.cpp - the three command forms and the operation each one selects
#include "driver/command_line.hpp"

#include <string>

#include "common/text_escape.hpp"
#include "input/decode_mode_word.hpp"
#include "input/read_number.hpp"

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
    "    tilegrab disc.cdg --hold-histogram [mode]\n"
    "\n"
    "  Either of the first two forms after --sync flushes its files to the disk before it ends:\n"
    "    tilegrab --sync disc.cdg ...";

namespace {

constexpr std::string_view kHoldHistogramWord = "--hold-histogram";
constexpr std::string_view kHeldFramesWord = "--held-frames";
constexpr std::string_view kSyncWord = "--sync";
constexpr StepName kPackNumberName = "pack_number";
constexpr StepName kMinHeldPacksName = "--held-frames min_held_packs";

constexpr std::size_t kMinArguments = 2;
constexpr std::size_t kMaxArguments = 5;

// `name` identifies the argument in the failure message.
Result<std::uint64_t> read_number_argument(std::string_view argument, StepName name) {
  if (!is_valid_utf8(argument)) {
    return failed(Failure(name));
  }
  const auto number = read_number(argument);
  if (const auto* error = std::get_if<NumberError>(&number)) {
    return failed(Failure(name, number_error_text(*error)));
  }
  return std::get<std::uint64_t>(number);
}

Result<DecodeMode> read_mode_argument(std::string_view argument) {
  if (!is_valid_utf8(argument)) {
    return failed(Failure("bad unicode in mode"));
  }
  return read_decode_mode(argument);
}

// The mode argument `argument`, or cdg when the command line has none.
Result<DecodeMode> read_optional_mode(const char* argument) {
  return argument == nullptr ? Result<DecodeMode>(DecodeMode::cdg) : read_mode_argument(argument);
}

}  // namespace

Result<Operation> parse_command_line(std::span<const char* const> all_arguments) {
  // --sync comes first, before the paths, whose bytes are never taken for an option.
  const bool sync = !all_arguments.empty() && std::string_view(all_arguments[0]) == kSyncWord;
  const Durability durability = sync ? Durability::at_end : Durability::none;
  const std::span<const char* const> arguments = all_arguments.subspan(sync ? 1 : 0);
  const std::size_t count = arguments.size();
  if (count < kMinArguments || count > kMaxArguments) {
    return ShowUsage{};
  }
  // Argument k (1-based, after the program path) is arguments[k - 1]; past the end it is null.
  const auto argument = [&](std::size_t k) { return k <= count ? arguments[k - 1] : nullptr; };
  const char* input_path = arguments[0];

  if (std::string_view(argument(2)) == kHoldHistogramWord) {
    // The histogram writes no file to flush.
    if (count > 3 || sync) {
      return ShowUsage{};
    }
    return read_optional_mode(argument(3)).map([&](DecodeMode mode) -> Operation {
      return HoldHistogram{input_path, mode};
    });
  }
  if (count == 2) {
    return ShowUsage{};
  }
  if (std::string_view(argument(3)) == kHeldFramesWord) {
    if (count == 3) {
      return ShowUsage{};
    }
    // The number is read before the mode, so a bad number is the failure reported.
    const std::uint64_t min_held_packs = TRY(read_number_argument(argument(4), kMinHeldPacksName));
    return read_optional_mode(argument(5)).map([&](DecodeMode mode) -> Operation {
      return HeldFrames{input_path, argument(2), min_held_packs, mode, durability};
    });
  }
  if (count == 5) {
    return ShowUsage{};
  }
  const std::uint64_t pack_number = TRY(read_number_argument(argument(3), kPackNumberName));
  return read_optional_mode(argument(4)).map([&](DecodeMode mode) -> Operation {
    return SingleFrame{input_path, argument(2), pack_number, mode, durability};
  });
}

}  // namespace tilegrab
