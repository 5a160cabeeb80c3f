// decode_mode_word.cpp - the decode mode a command line names by its word, "cdg" or "cdeg"
#include "input/decode_mode_word.hpp"

#include "common/text_escape.hpp"

namespace tilegrab {
namespace {

constexpr std::string_view kCdgWord = "cdg";
constexpr std::string_view kCdegWord = "cdeg";

}  // namespace

Result<DecodeMode> read_decode_mode(std::string_view word, SourceLocation where) {
  if (word == kCdgWord) {
    return DecodeMode::cdg;
  }
  if (word == kCdegWord) {
    return DecodeMode::cdeg;
  }
  return failed(Failure::message(
      "unknown mode " + quote_for_message(word) + R"(, expected "cdg" or "cdeg")", where));
}

}  // namespace tilegrab
