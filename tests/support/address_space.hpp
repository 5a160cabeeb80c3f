// address_space.hpp - what tests that limit the address space of a binary need to know
#pragma once

#include <cstdint>
#include <string>

#include "support/temp_dir.hpp"

namespace tilegrab::testing {

// AddressSanitizer reserves terabytes of address space and a larger stack of its own.
inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// Whether the binary at `path` is a script (the memcheck run wraps the binaries in one): a limit
// would then bind the wrapper and not the program.
bool binary_is_wrapped(const std::string& path);

// The smallest address-space limit, in KiB, under which the shell command `command` (run in
// `dir`, as run_shell_script runs it) ends with status 0.
std::uint64_t smallest_startup_limit(const std::string& command, const TempDir& dir);

}  // namespace tilegrab::testing
