// failure.cpp - a failure as a value: the message the user acts on, and where it arose
#include "common/failure.hpp"

namespace tilegrab {
namespace {

// Short enough for the string's own small buffer, so this description never allocates. A 32-bit
// string's buffer is shorter; the one 32-bit build, for WebAssembly, runs out of memory by
// aborting and never makes this failure.
constexpr std::string_view kOutOfMemory = "out of memory";
static_assert(sizeof(void*) < sizeof(std::uint64_t) || kOutOfMemory.size() < sizeof(std::string));

}  // namespace

Failure Failure::message(std::string text, SourceLocation where) {
  return Failure("", std::move(text), where);
}

Failure Failure::out_of_memory(StepName step, SourceLocation where) {
  return Failure(step, std::string(kOutOfMemory), where);
}

Failure Failure::inequality(std::string_view what, std::uint64_t actual, std::uint64_t expected,
                            SourceLocation where) {
  std::string text = "check failed: ";
  text += what;
  text += "\n  actual: " + std::to_string(actual) + "\n  expected: " + std::to_string(expected);
  return message(std::move(text), where);
}

Failure Failure::standard_error_lost(SourceLocation where) {
  Failure failure("", {}, where);
  failure.standard_error_lost_ = true;
  return failure;
}

std::string Failure::text() const {
  std::string text(step_);
  if (!step_.empty() && !description_.empty()) {
    text += ": ";
  }
  text += description_;
  return text;
}

}  // namespace tilegrab
