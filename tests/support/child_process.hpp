// child_process.hpp - waits on a started binary: until it waits for input, or ends
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace tilegrab::testing {

// How a child ended: by exit with `exit_status`, or by `signal`; `seconds` after the wait began.
// A child that outlives the patience is killed and counts as neither (-1, 0).
struct ChildEnd {
  int exit_status = -1;
  int signal = 0;
  double seconds = 0;
};

inline constexpr auto kChildPatience = std::chrono::seconds(60);

// Waits for `child` to end.
ChildEnd wait_for_end(pid_t child, std::chrono::seconds patience = kChildPatience);

// Whether `child` came to wait for input within the patience: asleep in the kernel (state S in
// /proc) in an open, a read or a poll, as a run does on a FIFO without a writer or bytes.
bool wait_until_waiting_for_input(pid_t child, std::chrono::seconds patience = kChildPatience);

// Whether `condition` came true within the patience, looked at every millisecond.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::seconds patience = kChildPatience);

}  // namespace tilegrab::testing
