// read_number.hpp - reads an unsigned 64-bit decimal number from a command-line argument
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tilegrab {

enum class NumberError : std::uint8_t {
  Empty,         // no text at all
  InvalidDigit,  // a character other than 0-9 (after one optional leading '+')
  TooLarge,      // the value exceeds 18446744073709551615
};

// Decimal digits with one optional leading '+'; leading zeros are allowed. Reading goes left to
// right, so whichever of an invalid digit and an overflow comes first decides the error.
std::variant<std::uint64_t, NumberError> read_number(std::string_view text);

// The description of a number error, naming its kind.
std::string number_error_text(NumberError error);

}  // namespace tilegrab
