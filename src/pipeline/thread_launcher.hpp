// thread_launcher.hpp - how the engine of ordered stages starts its threads
#pragma once

#include <functional>
#include <thread>

namespace tilegrab {

// Starts `body` on a new thread. It may throw (std::system_error, std::bad_alloc); the engine then
// goes on without that thread. Tests pass one that refuses some threads.
using ThreadLauncher = std::thread (*)(std::function<void()> body);

// Makes a std::thread.
std::thread launch_system_thread(std::function<void()> body);

}  // namespace tilegrab
