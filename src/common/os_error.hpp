// os_error.hpp - the system's own text for an operating-system error number
#pragma once

#include <string>

namespace tilegrab {

// The description of errno value `error_number`, as the C library words it.
std::string os_error_text(int error_number);

}  // namespace tilegrab
