// fatal_failure_abort.cpp - in fuzz programs, a fatal failure aborts instead of exiting quietly
//
// The program's fatal failures end the process with _Exit, which libFuzzer cannot see: the run
// would stop without a reproducer. No input reaches a fatal failure in the code the fuzz targets
// call, so reaching one is a finding. These definitions come before the core library on the link
// line, so the linker takes them and never pulls in the library's own object for these symbols.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/fatal_failure.hpp"

namespace tilegrab {

void fatal_failure(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "fatal failure at %s:%u: %.*s\n", where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()),
               message.data());
  std::abort();
}

void fatal_inequality(std::string_view what, std::uint64_t actual, std::uint64_t expected,
                      std::source_location where) {
  std::fprintf(stderr, "failed check at %s:%u: %.*s (actual %llu, expected %llu)\n",
               where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<int>(what.size()), what.data(), static_cast<unsigned long long>(actual),
               static_cast<unsigned long long>(expected));
  std::abort();
}

}  // namespace tilegrab
