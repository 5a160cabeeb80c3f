// read_ahead.hpp - a producer that runs ahead of its consumer on a thread of its own
//
// The consumer asks for items one after another, as it would ask the producer itself; the
// producer makes them meanwhile on its own thread, up to a bound of items waiting, so that the
// two work side by side and memory stays bounded. The items and their order are the producer's
// alone: the consumer gets exactly what it would have got by calling the producer itself,
// whatever the threads' timing. Where no thread can be had, the consumer's own calls make them.
//
// The producer is a callable returning Result<std::optional<Item>>: the next item, none after the
// last, or a failure, after which it is not called again. A failure, or an exception it throws,
// reaches the consumer in its place, after every item made before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/interrupt_signals.hpp"
#include "common/result.hpp"
#include "pipeline/thread_launcher.hpp"

namespace tilegrab {

template <typename Item>
class ReadAhead {
 public:
  using Producer = std::function<Result<std::optional<Item>>()>;

  // Starts `produce` on a thread of `launch`'s, with the interrupt signals blocked so that they
  // land on the consumer's; it keeps at most `bound` items waiting (1 or more).
  ReadAhead(Producer produce, std::size_t bound, ThreadLauncher launch = launch_system_thread)
      : produce_(std::move(produce)), bound_(bound < 1 ? 1 : bound) {
    const InterruptSignalsBlocked blocked;
    try {
      thread_ = launch([this] { run(); });
    } catch (...) {
      // No thread: next() calls the producer itself.
    }
  }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Stops the producer once the item it is making is made, and joins its thread.
  ~ReadAhead() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    room_.notify_one();
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  // Whether a thread of its own runs the producer.
  bool runs_apart() const { return thread_.joinable(); }

  // The next item, none after the last, or the producer's failure; an exception it threw is
  // thrown here.
  Result<std::optional<Item>> next() {
    if (!thread_.joinable()) {
      return produce_once();
    }
    std::unique_lock lock(mutex_);
    made_.wait(lock, [this] { return !items_.empty() || ended_; });
    if (!items_.empty()) {
      std::optional<Item> item(std::move(items_.front()));
      items_.pop_front();
      lock.unlock();
      room_.notify_one();
      return item;
    }
    if (exception_) {
      std::rethrow_exception(exception_);
    }
    return the_end();
  }

 private:
  // On the producer's thread: items until the last, a failure or the stop.
  void run() {
    while (true) {
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return items_.size() < bound_ || stopped_; });
        if (stopped_) {
          return;
        }
      }
      Result<std::optional<Item>> made = guarded_produce();
      const std::lock_guard lock(mutex_);
      if (made && *made) {
        items_.push_back(std::move(**made));
        made_.notify_one();
        continue;
      }
      end_ = std::move(made);
      ended_ = true;
      made_.notify_one();
      return;
    }
  }

  // The producer's next outcome, an exception kept for the consumer as an end.
  Result<std::optional<Item>> guarded_produce() {
    try {
      return produce_();
    } catch (...) {
      const std::lock_guard lock(mutex_);
      exception_ = std::current_exception();
      return std::optional<Item>();
    }
  }

  // Without a thread: the producer called here, and never again after its end.
  Result<std::optional<Item>> produce_once() {
    if (ended_) {
      return the_end();
    }
    Result<std::optional<Item>> made = produce_();
    if (!made) {
      end_ = failed(made.error());
    }
    ended_ = !made || !*made;
    return made;
  }

  // What every call after the last item gives: none, or the same failure.
  Result<std::optional<Item>> the_end() const {
    if (!end_) {
      return failed(end_.error());
    }
    return std::optional<Item>();
  }

  Producer produce_;
  std::size_t bound_;
  std::mutex mutex_;
  std::condition_variable made_;  // an item or the end is there
  std::condition_variable room_;  // an item was taken, or the stop came
  std::deque<Item> items_;
  // What next() gives once the items are taken: none, or the failure.
  Result<std::optional<Item>> end_{std::optional<Item>()};
  std::exception_ptr exception_;
  bool ended_ = false;
  bool stopped_ = false;
  std::thread thread_;  // last, so that it starts with everything above made
};

}  // namespace tilegrab
