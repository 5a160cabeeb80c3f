// run_log.cpp - a folder run's log: one line of JSON for each song, written as the song ends
#include "library/run_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/os_error.hpp"
#include "common/text_escape.hpp"
#include "common/write_all.hpp"

namespace tilegrab {
namespace {

// The process's umask takes bits off this, so a umask of 022 creates the log as 0644; a file
// already there keeps its mode.
constexpr mode_t kNewFileMode = 0666;

void add_key(std::string& line, std::string_view key) {
  // An empty line has no key yet, so the first key opens the object and later ones follow a comma.
  // The closing brace is left to log_line().
  line += line.empty() ? "{" : ",";
  append_json_string(line, key);
  line += ':';
}

void add_text(std::string& line, std::string_view key, std::optional<std::string_view> text) {
  add_key(line, key);
  // A text that is present but empty is written as "", so null always means an absent one.
  if (text) {
    append_json_string(line, *text);
  } else {
    line += "null";
  }
}

}  // namespace

std::string log_line(const LogRecord& record) {
  std::string line;
  add_text(line, "path", record.path);
  add_text(line, "video", record.video);
  add_text(line, "outcome", record.outcome);
  add_text(line, "reason", record.reason);
  add_text(line, "sound", record.sound);
  add_key(line, "sound_in_zip");
  line += record.sound_in_zip ? "true" : "false";
  add_key(line, "seconds");
  std::array<char, 32> seconds{};
  std::snprintf(seconds.data(), seconds.size(), "%.3f", record.seconds);
  line += seconds.data();
  line += "}\n";
  return line;
}

Result<RunLog> RunLog::open(const std::string& path) {
  // O_APPEND puts each write at the file's end as it is then, and O_CLOEXEC keeps the descriptor
  // from programs started by exec.
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_APPEND, kNewFileMode);
  if (descriptor < 0) {
    return failed(Failure("open log", os_error_text(errno)));
  }
  return RunLog(descriptor);
}

// The -1 left in `other` makes its destructor skip close(), so the descriptor is closed once.
RunLog::RunLog(RunLog&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

RunLog::~RunLog() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

Status RunLog::write(const LogRecord& record) {
  const std::string line = log_line(record);
  const int error = write_all(
      descriptor_, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
      OnSignal::stop_if_waiting);
  if (error != 0) {
    // kNoByteWritten is no system error number to describe, so EIO stands in for it.
    return failed(Failure("write log", os_error_text(error == kNoByteWritten ? EIO : error)));
  }
  return {};
}

}  // namespace tilegrab
