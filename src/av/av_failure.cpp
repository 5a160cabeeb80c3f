// av_failure.cpp - FFmpeg's error codes and log messages as the failures tilegrab-video reports
#include "av/av_failure.hpp"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace tilegrab {
namespace {

constexpr std::size_t kLogLineBytes = 1024;

// Encoder threads log too, so the store is guarded.
std::mutex log_mutex;
std::string last_error_line;

void keep_error_lines(void* context, int level, const char* format, std::va_list arguments) {
  if (level > AV_LOG_ERROR) {
    return;
  }
  std::array<char, kLogLineBytes> line{};
  // Without the "[name @ 0x...]" that starts each line: the address differs from run to run.
  int print_prefix = 0;
  av_log_format_line2(context, level, format, arguments, line.data(), static_cast<int>(line.size()),
                      &print_prefix);
  // This runs inside FFmpeg's C code: nothing may throw out of it, and a line that cannot be kept
  // for want of memory is only a poorer report.
  try {
    std::string text(line.data());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.pop_back();
    }
    if (!text.empty()) {
      const std::lock_guard lock(log_mutex);
      last_error_line = std::move(text);
    }
  } catch (...) {
  }
}

std::string take_last_error_line() {
  const std::lock_guard lock(log_mutex);
  return std::exchange(last_error_line, {});
}

}  // namespace

void capture_ffmpeg_log() {
  av_log_set_callback(keep_error_lines);
}

void forget_ffmpeg_error_line() {
  (void)take_last_error_line();
}

Failure av_failure(StepName step, int error, SourceLocation where) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> code_text{};
  av_strerror(error, code_text.data(), code_text.size());
  std::string description(code_text.data());
  if (const std::string logged = take_last_error_line(); !logged.empty()) {
    description += " (" + logged + ")";
  }
  return Failure(step, std::move(description), where);
}

}  // namespace tilegrab
