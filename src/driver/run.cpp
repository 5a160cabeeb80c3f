// run.cpp - the whole program: arguments in, exit status out
#include "driver/run.hpp"

#include <string>

#include "common/failure_report.hpp"
#include "common/failure_reserve.hpp"
#include "common/out_of_memory.hpp"
#include "common/processors.hpp"
#include "common/standard_error.hpp"
#include "decoder/pack.hpp"
#include "driver/command_line.hpp"
#include "driver/pack_file.hpp"
#include "driver/snapshot.hpp"
#include "holds/analyze_holds.hpp"
#include "holds/histogram.hpp"

namespace tilegrab {
namespace {

Status run_single_frame(const SingleFrame& operation) {
  const Result<PackFile> pack_file = load_checked_pack_file(operation.input_path);
  if (!pack_file) {
    return failed(pack_file.error());
  }
  const std::uint64_t total = pack_count(pack_file->bytes);
  if (operation.pack_number > total) {
    return failed(Failure::message("selected pack " + std::to_string(operation.pack_number) +
                                   " > total pack count " + std::to_string(total)));
  }
  const auto selected = std::span<const std::uint8_t>(pack_file->bytes)
                            .first(static_cast<std::size_t>(operation.pack_number) * kPackBytes);
  return snapshot_frame(selected, operation.output_path, pack_file->identity, operation.mode);
}

Status run_held_frames(const HeldFrames& operation) {
  const Result<PackFile> pack_file = load_checked_pack_file(operation.input_path);
  if (!pack_file) {
    return failed(pack_file.error());
  }
  const HeldFrameOutput output{std::string(operation.out_base), operation.min_held_packs};
  const HeldFrameResources resources{pack_file->identity, usable_processors()};
  return analyze_holds(output, pack_file->bytes, operation.mode, resources)
      .map([](const Histogram&) {});
}

Status run_hold_histogram(const HoldHistogram& operation) {
  const Result<PackFile> pack_file = load_checked_pack_file(operation.input_path);
  if (!pack_file) {
    return failed(pack_file.error());
  }
  const Result<Histogram> histogram = analyze_holds(std::nullopt, pack_file->bytes, operation.mode);
  if (!histogram) {
    return failed(histogram.error());
  }
  return with_memory_of("print histogram", [&] { return print_line(histogram_text(*histogram)); });
}

Status run_operation(std::span<const char* const> arguments) {
  const Result<Operation> operation = parse_command_line(arguments);
  if (!operation) {
    return failed(operation.error());
  }
  if (std::holds_alternative<ShowUsage>(*operation)) {
    return print_line(kUsageText);
  }
  if (const auto* single = std::get_if<SingleFrame>(&*operation)) {
    return run_single_frame(*single);
  }
  if (const auto* held = std::get_if<HeldFrames>(&*operation)) {
    return run_held_frames(*held);
  }
  return run_hold_histogram(std::get<HoldHistogram>(*operation));
}

}  // namespace

int run(std::span<const char* const> arguments) {
  // Every step that allocates names itself when it runs out of memory; whatever else runs out
  // is still a failure with its report, never an abort.
  Status outcome = reserve_memory_for_failures();
  if (outcome) {
    outcome = with_memory_of("run", [&] { return run_operation(arguments); });
  }
  return outcome ? kSuccessExitStatus : report_failure(outcome.error());
}

}  // namespace tilegrab
