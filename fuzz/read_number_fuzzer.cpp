// read_number_fuzzer.cpp - the command line's number reader against an independent reading
//
// The reference reads with 128-bit arithmetic, so it needs no overflow test of its own: a value
// is too large exactly when it passes 2^64 - 1.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <variant>

#include "fuzz_check.hpp"
#include "input/read_number.hpp"

namespace tilegrab::fuzzing {
namespace {

using Reading = std::variant<std::uint64_t, NumberError>;

constexpr unsigned __int128 kLargest = std::numeric_limits<std::uint64_t>::max();
constexpr unsigned kDecimalBase = 10;

Reading reference_reading(std::string_view text) {
  if (text.empty()) {
    return NumberError::Empty;
  }
  std::size_t position = 0;
  if (text[0] == '+') {
    position = 1;
    if (text.size() == 1) {
      return NumberError::InvalidDigit;  // "+" alone
    }
  }
  // A lone "-" is an invalid digit like any other leading "-".
  unsigned __int128 value = 0;
  for (; position < text.size(); ++position) {
    const char character = text[position];
    if (character < '0' || character > '9') {
      return NumberError::InvalidDigit;
    }
    value = value * kDecimalBase + static_cast<unsigned>(character - '0');
    if (value > kLargest) {
      return NumberError::TooLarge;
    }
  }
  return static_cast<std::uint64_t>(value);
}

}  // namespace
}  // namespace tilegrab::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilegrab;
  using namespace tilegrab::fuzzing;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Reading actual = read_number(text);
  const Reading expected = reference_reading(text);
  FUZZ_CHECK(actual == expected, "read_number agrees with the reference reading");
  if (const auto* error = std::get_if<NumberError>(&actual)) {
    FUZZ_CHECK(!number_error_text(*error).empty(), "every number error has a description");
  }
  return 0;
}
