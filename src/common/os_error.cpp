// os_error.cpp - the system's own text for an operating-system error number
#include "common/os_error.hpp"

#include <cstring>

namespace tilegrab {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be into `buffer`.
  return ::strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace tilegrab
