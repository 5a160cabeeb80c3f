// os_error.cpp - the system's own text for an operating-system error number
#include "common/os_error.hpp"

#include <cstring>
#include <type_traits>

namespace tilegrab {
namespace {

// The GNU strerror_r (glibc's) returns a pointer that may or may not be into `buffer`; the POSIX
// one (musl's, in the WebAssembly build) fills `buffer` and returns 0.
template <typename Returned>
std::string strerror_r_text(Returned returned, const char* buffer) {
  if constexpr (std::is_same_v<Returned, int>) {
    return returned == 0 ? buffer : "Unknown error";
  } else {
    return returned;
  }
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = "";
  return strerror_r_text(::strerror_r(error_number, buffer, sizeof buffer), buffer);
}

}  // namespace tilegrab
