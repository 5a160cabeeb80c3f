// command_line.hpp - the three command forms and the operation each one selects
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "files/durability.hpp"

namespace tilegrab {

// The usage text, exactly as printed (the caller adds the final line feed).
extern const std::string_view kUsageText;

// A command line that fits no form: print the usage text and end normally.
struct ShowUsage {};

struct SingleFrame {
  const char* input_path;
  const char* output_path;
  std::uint64_t pack_number;
  DecodeMode mode;
  Durability durability;  // at_end with --sync
};

struct HeldFrames {
  const char* input_path;
  std::string_view out_base;
  std::uint64_t min_held_packs;
  DecodeMode mode;
  Durability durability;  // at_end with --sync
};

struct HoldHistogram {
  const char* input_path;
  DecodeMode mode;
};

using Operation = std::variant<ShowUsage, SingleFrame, HeldFrames, HoldHistogram>;

// Chooses the operation from the arguments after the program path. Paths stay raw bytes; the
// number and the mode are read here, the number first, and the first bad one is the failure.
Result<Operation> parse_command_line(std::span<const char* const> arguments);

}  // namespace tilegrab
