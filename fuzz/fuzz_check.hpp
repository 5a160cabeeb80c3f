// fuzz_check.hpp - stops a fuzz run on a broken property, so libFuzzer keeps the input
#pragma once

#include <cstdio>
#include <cstdlib>

// abort() is a crash to libFuzzer: it saves the input as a reproducer and prints the stack.
#define FUZZ_CHECK(condition, what)                                                     \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "broken property at %s:%d: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (false)
