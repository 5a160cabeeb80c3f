// main.cpp - tilegrab-video's entry point: arguments in, exit status out
#include <span>
#include <variant>

#include "common/failure_report.hpp"
#include "common/failure_reserve.hpp"
#include "common/standard_error.hpp"
#include "driver/process_setup.hpp"
#include "video/av_failure.hpp"
#include "video/interrupt_signals.hpp"
#include "video/make_video.hpp"
#include "video/video_command_line.hpp"

namespace {

constexpr std::string_view kProgram = "tilegrab-video";
constexpr int kSuccessStatus = 0;
// What command-line tools end with for a command line they cannot take.
constexpr int kUsageStatus = 2;

int run(std::span<const char* const> arguments) {
  using namespace tilegrab;
  const VideoCommand command = parse_video_command_line(arguments);
  if (std::holds_alternative<ShowHelp>(command)) {
    const Status printed = print_standard_output(kVideoHelpText);
    return printed ? kSuccessStatus : report_failure(printed.error(), kProgram);
  }
  if (std::holds_alternative<ShowVersion>(command)) {
    const Status printed = print_standard_output(kVideoVersionText);
    return printed ? kSuccessStatus : report_failure(printed.error(), kProgram);
  }
  if (const auto* usage = std::get_if<UsageError>(&command)) {
    (void)write_standard_error({kProgram, ": ", usage->problem, "\n", kVideoUsageText, "\n"});
    return kUsageStatus;
  }
  Status made = reserve_memory_for_failures();
  if (made) {
    made = make_video(std::get<VideoRequest>(command));
  }
  if (made) {
    return kSuccessStatus;
  }
  const int status = report_failure(made.error(), kProgram);
  if (const int signal = interrupting_signal(); signal != 0) {
    end_by_signal(signal);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  tilegrab::prepare_process();
  tilegrab::catch_interrupt_signals();
  tilegrab::capture_ffmpeg_log();
  // The program's own path (argument 0) is never looked at.
  const auto arguments = std::span<const char* const>(argv, static_cast<std::size_t>(argc));
  return run(arguments.subspan(arguments.empty() ? 0 : 1));
}
