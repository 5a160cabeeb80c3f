// read_number.cpp - reads an unsigned 64-bit decimal number from a command-line argument
#include "input/read_number.hpp"

#include <limits>

namespace tilegrab {

// Reads left to right and stops at the first fault, so an overflow is reported even if a bad
// character follows; number_error_text words the result.
std::variant<std::uint64_t, NumberError> read_number(std::string_view text) {
  if (text.empty()) {
    return NumberError::Empty;
  }
  // Without this, a lone "+" would lose its sign below and read as 0.
  if (text == "+" || text == "-") {
    return NumberError::InvalidDigit;
  }
  if (text.front() == '+') {
    text.remove_prefix(1);
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kRadix = 10;
  std::uint64_t value = 0;
  for (const char character : text) {
    if (character < '0' || character > '9') {
      return NumberError::InvalidDigit;
    }
    const auto digit = static_cast<std::uint64_t>(character - '0');
    // Tested before multiplying, which would wrap: at 1844674407370955161 a next digit 5 just
    // fits, 6 does not.
    if (value > (kMax - digit) / kRadix) {
      return NumberError::TooLarge;
    }
    value = value * kRadix + digit;
  }
  return value;
}

std::string number_error_text(NumberError error) {
  switch (error) {
    case NumberError::Empty:
      return "empty number";
    case NumberError::InvalidDigit:
      return "invalid digit in number";
    case NumberError::TooLarge:
      return "number too large, the largest is 18446744073709551615";
  }
  // Reached only by a value outside the enumerators.
  return "unknown number error";
}

}  // namespace tilegrab
