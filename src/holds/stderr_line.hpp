// stderr_line.hpp - one progress line of the hold analysis, straight to standard error
#pragma once

#include <string>

namespace tilegrab {

// Writes `line` and a line feed to standard error with write(2), so the line is out before any
// later step can fail and end the process. A stream that refuses bytes is given up on quietly:
// there is nowhere else to report it.
void print_stderr_line(std::string line);

}  // namespace tilegrab
