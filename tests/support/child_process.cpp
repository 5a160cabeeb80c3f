// child_process.cpp - waits on a started binary: until it waits for input, or ends
#include "support/child_process.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <thread>

namespace tilegrab::testing {
namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(1);

// The state letter of /proc/<pid>/stat, the field after the command's closing parenthesis.
char process_state(pid_t child) {
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// The system calls a run waits for input in (some processors have no poll, only ppoll).
bool is_input_wait(long number) {
#if defined(SYS_poll)
  if (number == SYS_poll) {
    return true;
  }
#endif
  return number == SYS_openat || number == SYS_read || number == SYS_ppoll;
}

}  // namespace

ChildEnd wait_for_end(pid_t child, std::chrono::seconds patience) {
  const auto start = std::chrono::steady_clock::now();
  int wait_status = 0;
  ChildEnd end;
  while (::waitpid(child, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > patience) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &wait_status, 0);
      end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return end;
    }
    std::this_thread::sleep_for(kLookInterval);
  }
  end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  end.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  end.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  return end;
}

bool wait_until_waiting_for_input(pid_t child, std::chrono::seconds patience) {
  return wait_until(
      [child] {
        if (process_state(child) != 'S') {
          return false;
        }
        // The first field is the number of the system call the thread waits in.
        std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
        long number = -1;
        call >> number;
        return is_input_wait(number);
      },
      patience);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(kLookInterval);
  }
  return true;
}

}  // namespace tilegrab::testing
