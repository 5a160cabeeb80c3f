// source_location.hpp - the file and line of a call, taken where the call is written
//
// A failure report names the place in the program where the failure arose, passed down as a
// default argument. std::source_location::current() cannot serve there in every build: clang 15
// evaluates that consteval function where the default argument is declared, so the reports of a
// clang build named lines of the headers that declare the failures. __builtin_FILE() and
// __builtin_LINE() in a default argument give the place of the call with GCC and clang alike.
#pragma once

#include <cstdint>

namespace tilegrab {

class SourceLocation {
 public:
  // The place of the call; as a default argument, the place of the call that takes the default.
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE()) {
    return SourceLocation(file, line);
  }

  constexpr const char* file_name() const { return file_; }
  constexpr std::uint_least32_t line() const { return line_; }

 private:
  constexpr SourceLocation(const char* file, std::uint_least32_t line) : file_(file), line_(line) {}

  const char* file_;
  std::uint_least32_t line_;
};

}  // namespace tilegrab
