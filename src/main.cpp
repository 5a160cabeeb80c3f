// main.cpp - tilegrab's entry point
#include <span>

#include "driver/run.hpp"
#include "input/process_setup.hpp"

int main(int argc, char** argv) {
  tilegrab::prepare_process();
  // The program's own path (argument 0) is never looked at.
  const auto arguments = std::span<const char* const>(argv, static_cast<std::size_t>(argc));
  return tilegrab::run(arguments.subspan(arguments.empty() ? 0 : 1));
}
