// read_number_test.cpp - the rule for numbers on the command line, and the words for its errors
#include "input/read_number.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace tilegrab {
namespace {

// Runs read_number over a table of texts, each paired with the value or the error kind it must
// give, then checks the wording of each error. The accepted form is decimal digits with an
// optional single plus sign and any leading zeros, up to 2^64 - 1.
struct NumberCase {
  const char* text;
  // Values need an unsigned literal such as 7U: the variant rejects a plain int, whose conversion
  // to uint64_t would be narrowing.
  std::variant<std::uint64_t, NumberError> expected;
};

// The quotes keep an empty text and outer blanks visible in a failure.
void PrintTo(const NumberCase& test, std::ostream* out) {
  *out << '"' << test.text << '"';
}

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberTest, ReadsOrNamesTheErrorKind) {
  EXPECT_EQ(read_number(GetParam().text), GetParam().expected)
      << "text: '" << GetParam().text << "'";
}

// A lone "+" is an invalid digit, not an empty number. In "184467440737095516160x" the first 20
// digits already make 2^64, so the overflow is met before the x.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumberTest,
    ::testing::Values(
        NumberCase{"0", 0U}, NumberCase{"7", 7U}, NumberCase{"+7", 7U}, NumberCase{"007", 7U},
        NumberCase{"+007", 7U}, NumberCase{"18446744073709551615", 18446744073709551615U},
        NumberCase{"000018446744073709551615", 18446744073709551615U},
        NumberCase{"", NumberError::Empty}, NumberCase{"+", NumberError::InvalidDigit},
        NumberCase{"-", NumberError::InvalidDigit}, NumberCase{"-0", NumberError::InvalidDigit},
        NumberCase{"++7", NumberError::InvalidDigit}, NumberCase{"1e3", NumberError::InvalidDigit},
        NumberCase{"0x10", NumberError::InvalidDigit}, NumberCase{" 7", NumberError::InvalidDigit},
        NumberCase{"7 ", NumberError::InvalidDigit}, NumberCase{"7.0", NumberError::InvalidDigit},
        NumberCase{"18446744073709551616", NumberError::TooLarge},
        NumberCase{"99999999999999999999", NumberError::TooLarge},
        // Left to right: the first fault met decides.
        NumberCase{"184467440737095516160x", NumberError::TooLarge},
        NumberCase{"1x8446744073709551616", NumberError::InvalidDigit}));

// The words a failure report puts after the argument's name.
TEST(NumberErrorText, NamesTheKind) {
  EXPECT_EQ(number_error_text(NumberError::Empty), "empty number");
  EXPECT_EQ(number_error_text(NumberError::InvalidDigit), "invalid digit in number");
  EXPECT_EQ(number_error_text(NumberError::TooLarge),
            "number too large, the largest is 18446744073709551615");
}

}  // namespace
}  // namespace tilegrab
