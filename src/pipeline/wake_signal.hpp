// wake_signal.hpp - a 32-bit value that threads wait on, woken by a system call only when asleep
//
// The waiting side spins briefly, then sleeps on the value (a futex). The storing side makes the
// system call to wake only when some thread has said that it sleeps: most stores find no sleeper
// and cost one atomic store and one load. A stop bit set once wakes every waiter for good.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tilegrab {

// Counters written by different threads live on separate cache lines, so that a store on one
// does not evict the line another thread is spinning on.
inline constexpr std::size_t kCacheLineBytes = 64;

class alignas(kCacheLineBytes) WakeSignal {
 public:
  static constexpr std::uint32_t kStopBit = std::uint32_t{1} << 31;
  static constexpr std::uint32_t kValueBits = kStopBit - 1;
  // How long a waiter polls before it sleeps, in pause instructions: about a microsecond on
  // most processors, nine on AMD's Zen 5, whose pause is long. A step's result often comes that
  // soon, and sleeping and being woken cost several microseconds each.
  static constexpr int kSpinsBeforeSleep = 256;

  // Waits until the signal holds `expected` (true) or has been stopped (false), polling `spins`
  // times before it sleeps.
  bool wait_for(std::uint32_t expected, int spins = kSpinsBeforeSleep) const;

  // Waits until the signal holds another value than `seen` (true) or has been stopped (false),
  // polling `spins` times before it sleeps.
  bool wait_while(std::uint32_t seen, int spins = kSpinsBeforeSleep) const;

  // Stores `value` (kValueBits at most) and wakes the threads that sleep on the signal, unless
  // it has been stopped, which stays.
  void publish(std::uint32_t value);

  // The same, waking one sleeper at most: for a signal that tells many threads of work that one
  // of them will take.
  void publish_to_one(std::uint32_t value);

  // Stores `desired` and wakes the threads that sleep on the signal if it holds `expected`, and
  // tells whether it did; one of two threads that race to change the same value wins.
  bool compare_and_publish(std::uint32_t expected, std::uint32_t desired);

  // Sets the stop bit for good and wakes every waiter.
  void stop();

  std::uint32_t load() const { return value_.load(std::memory_order_acquire); }

  // From now on `asleep` counts, besides the signal's own count, the threads asleep on it: one
  // count can cover the signals of one owner, who learns so how many of its threads are awake.
  void count_sleepers_in(std::atomic<std::size_t>& asleep) { asleep_ = &asleep; }

 private:
  template <typename Done>
  bool wait_until(Done done, int spins) const;
  void store(std::uint32_t value);
  void wake_sleepers(int count);

  std::atomic<std::uint32_t> value_{0};
  mutable std::atomic<std::uint32_t> sleepers_{0};
  std::atomic<std::size_t>* asleep_ = nullptr;
};

}  // namespace tilegrab
