// refusing_launcher.cpp - a thread launcher that refuses some of the threads it is asked for, as a
// system out of threads or memory would
#include "support/refusing_launcher.hpp"

#include <atomic>
#include <system_error>
#include <utility>

namespace tilegrab::testing {
namespace {

std::atomic<std::size_t> asked{0};
std::atomic<std::size_t> first_refused{0};
std::atomic<std::size_t> last_refused{0};

}  // namespace

void refuse_threads(std::size_t first, std::size_t last) {
  first_refused = first;
  last_refused = last;
  asked = 0;
}

std::size_t threads_asked() {
  return asked.load();
}

std::thread refusing_launcher(std::function<void()> body) {
  const std::size_t thread = ++asked;
  if (thread >= first_refused.load() && thread <= last_refused.load()) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::thread(std::move(body));
}

}  // namespace tilegrab::testing
