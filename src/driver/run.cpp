// run.cpp - the whole program: arguments in, exit status out
#include "driver/run.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/fatal_failure.hpp"
#include "decoder/pack.hpp"
#include "driver/command_line.hpp"
#include "driver/pack_file.hpp"
#include "driver/snapshot.hpp"
#include "holds/analyze_holds.hpp"
#include "holds/histogram.hpp"

namespace tilegrab {
namespace {

// The program's text goes to standard error only; standard output is never written.
void print_to_stderr(std::string text) {
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Loads the input and checks its length: every operation but the usage text starts here.
std::vector<std::uint8_t> load_checked(const char* input_path) {
  std::vector<std::uint8_t> packs = read_pack_file(input_path);
  check_pack_file_length(packs.size());
  return packs;
}

void run_single_frame(const SingleFrame& operation) {
  const std::vector<std::uint8_t> packs = load_checked(operation.input_path);
  const std::uint64_t total = pack_count(packs);
  if (operation.pack_number > total) {
    fatal_failure("selected pack " + std::to_string(operation.pack_number) +
                  " > total pack count " + std::to_string(total));
  }
  const auto selected = std::span<const std::uint8_t>(packs).first(
      static_cast<std::size_t>(operation.pack_number) * kPackBytes);
  snapshot_frame(selected, operation.output_path, operation.mode);
}

void run_held_frames(const HeldFrames& operation) {
  const std::vector<std::uint8_t> packs = load_checked(operation.input_path);
  const HeldFrameOutput output{std::string(operation.out_base), operation.min_held_packs};
  (void)analyze_holds(output, packs, operation.mode);
}

void run_hold_histogram(const HoldHistogram& operation) {
  const std::vector<std::uint8_t> packs = load_checked(operation.input_path);
  const Histogram histogram = analyze_holds(std::nullopt, packs, operation.mode);
  print_to_stderr(histogram_text(histogram));
}

}  // namespace

int run(std::span<const char* const> arguments) {
  const Operation operation = parse_command_line(arguments);
  if (std::holds_alternative<ShowUsage>(operation)) {
    print_to_stderr(std::string(kUsageText));
  } else if (const auto* single = std::get_if<SingleFrame>(&operation)) {
    run_single_frame(*single);
  } else if (const auto* held = std::get_if<HeldFrames>(&operation)) {
    run_held_frames(*held);
  } else {
    run_hold_histogram(std::get<HoldHistogram>(operation));
  }
  return kSuccessExitStatus;
}

}  // namespace tilegrab
