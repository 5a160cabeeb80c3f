// refusing_launcher.hpp - a thread launcher that refuses some of the threads it is asked for, as a
// system out of threads or memory would
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <thread>

namespace tilegrab::testing {

// As the last of refuse_threads: every thread from the first refused one on.
inline constexpr std::size_t kEveryLaterThread = std::numeric_limits<std::size_t>::max();

// From now on refuses the threads numbered `first` to `last` (counting from 1) of those asked for,
// and starts the others; the count starts again at 0. refuse_threads(0, 0) refuses none.
void refuse_threads(std::size_t first, std::size_t last);

// How many threads were asked for since refuse_threads.
std::size_t threads_asked();

// A ThreadLauncher: throws std::system_error (resource_unavailable_try_again) for a refused
// thread, and starts the others.
std::thread refusing_launcher(std::function<void()> body);

}  // namespace tilegrab::testing
