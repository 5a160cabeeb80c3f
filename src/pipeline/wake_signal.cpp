// wake_signal.cpp - a 32-bit value that threads wait on, woken by a system call only when asleep
#include "pipeline/wake_signal.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace tilegrab {
namespace {

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

std::uint32_t* futex_word(const std::atomic<std::uint32_t>& value) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return reinterpret_cast<std::uint32_t*>(const_cast<std::atomic<std::uint32_t>*>(&value));
}

}  // namespace

// Returns true once `done(value)` holds, false once the signal is stopped.
template <typename Done>
bool WakeSignal::wait_until(Done done, int spins) const {
  for (int spin = 0; spin < spins; ++spin) {
    const std::uint32_t seen = value_.load(std::memory_order_acquire);
    if ((seen & kStopBit) != 0 || done(seen)) {
      return (seen & kStopBit) == 0;
    }
    pause_briefly();
  }
  while (true) {
    // The sleeper count is raised before the value is read again, and the storing side reads the
    // count after its store (both in the one sequentially consistent order): either this thread
    // sees the new value, or the storing side sees a sleeper and wakes it. The system call itself
    // only sleeps while the value is still the one seen.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    const std::uint32_t seen = value_.load(std::memory_order_seq_cst);
    if ((seen & kStopBit) != 0 || done(seen)) {
      sleepers_.fetch_sub(1, std::memory_order_relaxed);
      return (seen & kStopBit) == 0;
    }
    if (asleep_ != nullptr) {
      asleep_->fetch_add(1, std::memory_order_relaxed);
    }
    ::syscall(SYS_futex, futex_word(value_), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    if (asleep_ != nullptr) {
      asleep_->fetch_sub(1, std::memory_order_relaxed);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }
}

bool WakeSignal::wait_for(std::uint32_t expected, int spins) const {
  return wait_until([expected](std::uint32_t value) { return value == expected; }, spins);
}

bool WakeSignal::wait_while(std::uint32_t seen, int spins) const {
  return wait_until([seen](std::uint32_t value) { return value != seen; }, spins);
}

void WakeSignal::store(std::uint32_t value) {
  std::uint32_t seen = value_.load(std::memory_order_relaxed);
  while ((seen & kStopBit) == 0 &&
         !value_.compare_exchange_weak(seen, value, std::memory_order_seq_cst,
                                       std::memory_order_relaxed)) {
  }
}

void WakeSignal::publish(std::uint32_t value) {
  store(value);
  wake_sleepers(INT_MAX);
}

void WakeSignal::publish_to_one(std::uint32_t value) {
  store(value);
  wake_sleepers(1);
}

bool WakeSignal::compare_and_publish(std::uint32_t expected, std::uint32_t desired) {
  if (!value_.compare_exchange_strong(expected, desired, std::memory_order_seq_cst)) {
    return false;
  }
  wake_sleepers(INT_MAX);
  return true;
}

void WakeSignal::stop() {
  value_.fetch_or(kStopBit, std::memory_order_seq_cst);
  wake_sleepers(INT_MAX);
}

void WakeSignal::wake_sleepers(int count) {
  if (sleepers_.load(std::memory_order_seq_cst) != 0) {
    ::syscall(SYS_futex, futex_word(value_), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
  }
}

}  // namespace tilegrab
