// interruptible_call.hpp - a long call no signal can stop, run apart while the caller can be
//
// Some library calls run long without a moment at which they could look at the flag of
// interrupt_signals.hpp: libavformat reads a tag of many thousands of frames whole, then works
// on it for seconds or minutes. Run apart, such a call no longer holds an interrupted run: the
// calling thread waits for it in a way a signal ends, and then gives up on it and fails with the
// interruption. The call's thread goes on until the call returns, or until the process ends,
// which an interrupted run soon does; so the call must own everything it touches (captured by
// value or shared), never the caller's.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "common/interrupt_signals.hpp"
#include "common/result.hpp"

namespace tilegrab {

// What the call and its caller share: the call itself, its outcome, and the descriptor that
// becomes readable once the outcome is there. Freed by whichever of the two lets go last.
template <typename T, typename Work>
struct InterruptibleCallState {
  explicit InterruptibleCallState(Work work_to_do) : work(std::move(work_to_do)) {}
  InterruptibleCallState(const InterruptibleCallState&) = delete;
  InterruptibleCallState& operator=(const InterruptibleCallState&) = delete;
  ~InterruptibleCallState() {
    if (done >= 0) {
      ::close(done);
    }
  }

  void run() {
    try {
      outcome.emplace(work());
    } catch (...) {
      exception = std::current_exception();
    }
  }

  Work work;
  std::optional<Result<T>> outcome;
  std::exception_ptr exception;
  int done = ::eventfd(0, EFD_CLOEXEC);
};

// Runs `work` (returning Result<T>) on a thread of its own, started with the signals blocked so
// that they land on this one, and returns its outcome; or the interruption, once a signal
// interrupts the run while it is still working, reported at `where`. An exception it throws is
// thrown here. Where no thread can be had, it runs here, uninterrupted.
template <typename T, typename Work>
Result<T> call_interruptibly(Work work, SourceLocation where = SourceLocation::current()) {
  using State = InterruptibleCallState<T, Work>;
  auto state = std::make_shared<State>(std::move(work));
  std::thread worker;
  if (state->done >= 0) {
    const InterruptSignalsBlocked blocked;
    try {
      worker = std::thread([state] {
        state->run();
        const std::uint64_t one = 1;
        (void)!::write(state->done, &one, sizeof one);
      });
    } catch (const std::system_error&) {
      // No thread: the work is done below on this one.
    }
  }
  if (!worker.joinable()) {
    state->run();
  } else if (Status waited = wait_until_readable(state->done, where); !waited) {
    worker.detach();
    return failed(std::move(waited.error()));
  } else {
    worker.join();
  }
  if (state->exception) {
    std::rethrow_exception(state->exception);
  }
  return std::move(*state->outcome);
}

}  // namespace tilegrab
