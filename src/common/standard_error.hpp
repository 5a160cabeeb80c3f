// standard_error.hpp - the one writer of standard error, and of standard output where it is used
//
// Everything tilegrab shows goes to standard error: the usage text, the held-frame lines, the
// histogram and failure reports; it never writes standard output. tilegrab-video writes its help
// and version there, as such tools do.
#pragma once

#include <initializer_list>
#include <string_view>

#include "common/result.hpp"
#include "common/write_all.hpp"

namespace tilegrab {

// Makes the program's own writer the only one that reaches standard error: the stream is kept on
// a descriptor of the program's own, and descriptor 2 is pointed at /dev/null, so that what the
// libraries it runs write there straight (libx264 does) goes nowhere. Call once, before any
// thread starts; where either step fails, standard error stays shared as it was.
void keep_standard_error_apart();

// Whether standard error is a terminal (the progress line is shown only then).
bool standard_error_is_terminal();

// Writes `pieces` one after the other to standard error, resuming partial writes (and waiting
// while a non-blocking stream is full). When standard error takes no more bytes (a full disk, a
// pipe whose reader has gone), the output is lost and the run must end with the failure status:
// the Failure is standard_error_lost. A write stops when a signal interrupts the run, as
// `on_signal` says (write_all.hpp), with that interruption as its failure: output that says how
// an interrupted run ended (a summary) is written with OnSignal::stop_if_waiting.
Status write_standard_error(std::initializer_list<std::string_view> pieces,
                            OnSignal on_signal = OnSignal::stop);

// The same for a failure report: it is written after an interruption too, and only a signal
// that comes while it waits for the stream stops it. Reports nothing of its own failure.
void write_report_to_standard_error(std::initializer_list<std::string_view> pieces);

// `text` and a line feed.
inline Status print_line(std::string_view text) {
  return write_standard_error({text, "\n"});
}

// `text` and a line feed on standard output, in the same way. Fails with "write standard output"
// and the system's description (a full disk, a closed pipe), which standard error can still
// report.
Status print_standard_output(std::string_view text);

}  // namespace tilegrab
