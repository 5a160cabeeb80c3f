// process_start.hpp - when a process started, so that a reused process id is told from its first
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace tilegrab {

// The start time of the process `process`, in clock ticks after the system booted, as the
// kernel gives it in /proc/PID/stat; none where there is no such process or /proc cannot say.
// A process id names another process once its first one has ended; the pair of the two never
// does while the system runs.
std::optional<std::uint64_t> process_start_time(pid_t process);

}  // namespace tilegrab
