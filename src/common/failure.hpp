// failure.hpp - a failure as a value: the message the user acts on, and where it arose
//
// Fallible code returns its failure in a Result or a Status (result.hpp) up to the one place that
// turns it into the failure report (failure_report.hpp). A Failure can be made without allocating
// when it only names a step and a fixed description, so that running out of memory can still be
// reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/source_location.hpp"

namespace tilegrab {

// The name of a failing step ("read cdg file", "write png"): always a string literal, so that it
// costs no allocation and outlives every failure that names it.
class StepName {
 public:
  template <std::size_t kSize>
  consteval StepName(const char (&text)[kSize]) : text_(text, kSize - 1) {}  // NOLINT: implicit

  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

class Failure {
 public:
  // The step's text, then ": " and `description` when there is one ("write png: No space left on
  // device").
  explicit Failure(StepName step, std::string description = {},
                   SourceLocation where = SourceLocation::current())
      : step_(step.text()), description_(std::move(description)), where_(where) {}

  // A message that names no step ("selected pack 41 > total pack count 40").
  static Failure message(std::string text, SourceLocation where = SourceLocation::current());

  // An allocation in `step` failed. Allocates nothing itself.
  static Failure out_of_memory(StepName step, SourceLocation where = SourceLocation::current());

  // A failed equality check: what was compared, then the actual value against the expected one.
  static Failure inequality(std::string_view what, std::uint64_t actual, std::uint64_t expected,
                            SourceLocation where = SourceLocation::current());

  // Standard error took no more bytes, so there is nowhere to show a report; the run just ends
  // with the failure status.
  static Failure standard_error_lost(SourceLocation where = SourceLocation::current());

  // The same failure with a closing line for its report, which names the file it concerns
  // (file_hint.hpp makes those lines).
  Failure with_hint(std::string hint) && {
    hint_ = std::move(hint);
    return std::move(*this);
  }

  // The same failure, which the system's error `number` (an errno value) caused.
  Failure with_system_error(int number) && {
    system_error_ = number;
    return std::move(*this);
  }

  std::string_view step() const { return step_; }
  // The errno value that caused the failure, where one did; else 0.
  int system_error() const { return system_error_; }
  std::string_view description() const { return description_; }
  std::string_view hint() const { return hint_; }
  const SourceLocation& where() const { return where_; }
  bool can_be_reported() const { return !standard_error_lost_; }

  // The whole message line(s): the step, ": " and the description, or whichever of the two
  // there is. The hint is not part of it.
  std::string text() const;

 private:
  std::string_view step_;
  std::string description_;
  std::string hint_;
  SourceLocation where_;
  int system_error_ = 0;
  bool standard_error_lost_ = false;
};

}  // namespace tilegrab
