// status.hpp - success, or a failure that carries its description
#pragma once

#include <string>
#include <utility>

namespace tilegrab {

// Fallible I/O returns a Status; the caller decides which message it becomes in the failure report.
class [[nodiscard]] Status {
 public:
  static Status success() { return Status(); }
  static Status failure(std::string description) { return Status(std::move(description)); }

  bool ok() const { return !failed_; }
  // The failure's description; empty on success.
  const std::string& description() const { return description_; }

 private:
  Status() = default;
  explicit Status(std::string description) : failed_(true), description_(std::move(description)) {}

  bool failed_ = false;
  std::string description_;
};

}  // namespace tilegrab
