// standard_error.hpp - the one writer of standard error, and of standard output where it is used
//
// Everything tilegrab shows goes to standard error: the usage text, the held-frame lines, the
// histogram and failure reports; it never writes standard output. tilegrab-video writes its help
// and version there, as such tools do.
#pragma once

#include <initializer_list>
#include <string_view>

#include "common/result.hpp"

namespace tilegrab {

// Writes `pieces` one after the other to standard error, resuming interrupted and partial writes
// (and waiting while a non-blocking stream is full). When standard error takes no more bytes (a
// full disk, a pipe whose reader has gone), the output is lost and the run must end with the
// failure status: the Failure is standard_error_lost.
Status write_standard_error(std::initializer_list<std::string_view> pieces);

// `text` and a line feed.
inline Status print_line(std::string_view text) {
  return write_standard_error({text, "\n"});
}

// `text` and a line feed on standard output, in the same way. Fails with "write standard output"
// and the system's description (a full disk, a closed pipe), which standard error can still
// report.
Status print_standard_output(std::string_view text);

}  // namespace tilegrab
