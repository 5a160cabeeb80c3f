// run_log.hpp - a folder run's log: one line of JSON for each song, written as the song ends
//
// So that a long run can be followed (tail -f) and checked afterwards with tools such as jq:
//   {"path":"lib/Song.cdg","video":"lib/Song.mp4","outcome":"made","reason":"no video yet",
//    "sound":"lib/Song.mp3","sound_in_zip":false,"seconds":4.208}
// Paths are raw bytes; those that are not UTF-8 are written as append_json_string() says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tilegrab {

struct LogRecord {
  std::string_view path;
  std::optional<std::string_view> video;  // none where no video is made for the path
  std::string_view outcome;  // "made", "up to date", "duplicate", "failed", "not followed", ...
  std::string_view reason;   // why it was made, or why not; "" where there is nothing to say
  std::optional<std::string_view> sound;  // the sound's file, or its name in the zip
  bool sound_in_zip = false;
  double seconds = 0;  // the song's run, from its start to its end; 0 for a song not run
};

class RunLog {
 public:
  // The log at `path`, created or emptied. Fails with "open log" and the system's description.
  static Result<RunLog> open(const std::string& path);

  RunLog(RunLog&& other) noexcept;
  RunLog& operator=(RunLog&&) = delete;
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  ~RunLog();

  // Writes `record` as one line, whole, in one write. Fails with "write log".
  Status write(const LogRecord& record);

 private:
  explicit RunLog(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;
};

// The line of `record`, its line feed included.
std::string log_line(const LogRecord& record);

}  // namespace tilegrab
