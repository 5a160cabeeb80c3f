// main.cpp - tilegrab-video's entry point: arguments in, exit status out
#include <span>
#include <variant>

#include "av/av_failure.hpp"
#include "common/exit_status.hpp"
#include "common/standard_error.hpp"
#include "input/process_setup.hpp"
#include "input/run_program.hpp"
#include "library/library_run.hpp"
#include "library/program_name.hpp"
#include "library/song_outcome.hpp"
#include "video/make_video.hpp"
#include "video/video_command_line.hpp"

namespace {

constexpr std::string_view kProgram = tilegrab::kVideoProgram;
// What command-line tools end with for a command line they cannot take.
constexpr int kUsageStatus = 2;

// The record of how the run of one song of a folder run went, for the folder run.
tilegrab::Status write_outcome(int descriptor,
                               const tilegrab::Result<std::optional<tilegrab::VideoSound>>& made) {
  using namespace tilegrab;
  if (!made) {
    return write_failed_outcome(descriptor, made.error());
  }
  if (!*made) {
    return write_made_outcome(descriptor, std::nullopt);
  }
  return write_made_outcome(descriptor, OutcomeSound{(*made)->name, (*made)->zip_member});
}

int run(std::span<const char* const> arguments) {
  using namespace tilegrab;
  const VideoCommand command = parse_video_command_line(arguments);
  if (std::holds_alternative<ShowHelp>(command)) {
    return finish_run(print_standard_output(kVideoHelpText), kProgram);
  }
  if (std::holds_alternative<ShowVersion>(command)) {
    return finish_run(print_standard_output(kVideoVersionText), kProgram);
  }
  if (const auto* usage = std::get_if<UsageError>(&command)) {
    (void)write_standard_error({kProgram, ": ", usage->problem, "\n", kVideoUsageText, "\n"});
    return end_run(kUsageStatus);
  }
  if (const auto* library = std::get_if<LibraryRequest>(&command)) {
    // The summary has told of every song that failed; the status only says that one did. An
    // interrupted run ends by its signal in run_program, once the summary is out.
    bool every_song_made = false;
    const int status = run_program(kProgram, [&]() -> Status {
      every_song_made = TRY(run_library(*library));
      return {};
    });
    return status == kSuccessExitStatus && !every_song_made ? kFailureExitStatus : status;
  }
  const auto& request = std::get<VideoRequest>(command);
  return run_program(kProgram, [&]() -> Status {
    Result<std::optional<VideoSound>> made = make_video(request);
    if (request.outcome_descriptor) {
      TRY(write_outcome(*request.outcome_descriptor, made));
    }
    return made ? Status{} : failed(std::move(made.error()));
  });
}

}  // namespace

int main(int argc, char** argv) {
  tilegrab::prepare_process();
  // Lines that libx264 writes to descriptor 2 on its own go nowhere; the report still goes out.
  tilegrab::keep_standard_error_apart();
  tilegrab::capture_ffmpeg_log();
  // The program's own path (argument 0) is never looked at.
  const auto arguments = std::span<const char* const>(argv, static_cast<std::size_t>(argc));
  return run(arguments.subspan(arguments.empty() ? 0 : 1));
}
