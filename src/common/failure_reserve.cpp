// failure_reserve.cpp - memory held back so that running out of memory can still be reported
#include "common/failure_reserve.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tilegrab {
namespace {

// Well below the size from which malloc maps blocks of their own, so that releasing it leaves
// the room in the heap that the exception is then allocated from.
constexpr std::size_t kReserveBytes = 16 * 1024;

constexpr StepName kStartStep = "start";

std::atomic<void*> reserve{nullptr};

// operator new calls this when an allocation fails. Returning would make it try again; this
// releases the reserve (once) and throws, so the failure is the caller's to report.
void release_reserve_and_throw() {
  std::free(reserve.exchange(nullptr));
  throw std::bad_alloc();
}

}  // namespace

Status reserve_memory_for_failures() {
  void* const block = std::malloc(kReserveBytes);
  if (block == nullptr) {
    return failed(Failure::out_of_memory(kStartStep));
  }
  reserve.store(block);
  std::set_new_handler(release_reserve_and_throw);
  return {};
}

}  // namespace tilegrab
