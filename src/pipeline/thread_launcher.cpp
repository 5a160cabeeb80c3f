// thread_launcher.cpp - how the engine of ordered stages starts its threads
#include "pipeline/thread_launcher.hpp"

#include <utility>

namespace tilegrab {

std::thread launch_system_thread(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace tilegrab
