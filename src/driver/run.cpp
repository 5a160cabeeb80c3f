// run.cpp - the whole program: arguments in, exit status out
#include "driver/run.hpp"

#include <string>

#include "common/failure_report.hpp"
#include "common/out_of_memory.hpp"
#include "common/processors.hpp"
#include "common/standard_error.hpp"
#include "driver/command_line.hpp"
#include "driver/snapshot.hpp"
#include "holds/analyze_holds.hpp"
#include "holds/histogram.hpp"
#include "input/run_program.hpp"
#include "input/song_source.hpp"

namespace tilegrab {
namespace {

// Turns the arguments into one operation and runs it to a Status. Each operation that needs a song
// opens it first, then hands its packs on piece by piece, either to the snapshot or to the hold
// analysis. TRY returns the first failure from whichever step met it, up to run_program, which
// makes the exit status of it.
Status run_single_frame(const SingleFrame& operation) {
  OpenedSong opened = TRY(open_song(operation.input_path));
  const std::uint64_t total = opened.packs.count();
  // Checked before snapshot_frame creates the output, so a number too large leaves no file. The
  // last pack may be selected: with 300 packs, 300 decodes them all and 301 fails.
  if (operation.pack_number > total) {
    return failed(Failure::message("selected pack " + std::to_string(operation.pack_number) +
                                   " > total pack count " + std::to_string(total)));
  }
  return snapshot_frame(opened.packs, operation.pack_number, operation.output_path,
                        opened.song.identity, operation.mode, operation.durability);
}

// Each piece of the song's packs as the pass comes to it.
NextPackPiece pieces_of(SongPacks& packs) {
  // Holds a reference, not a copy: the SongPacks must outlive the callable. Both callers keep
  // `opened` alive until analyze_holds returns.
  return [&packs] { return packs.next(); };
}

Status run_held_frames(const HeldFrames& operation) {
  OpenedSong opened = TRY(open_song(operation.input_path));
  const HeldFrameOutput output{std::string(operation.out_base), operation.min_held_packs,
                               operation.durability};
  const HeldFrameResources resources{opened.song.identity, usable_processors()};
  TRY(analyze_holds(output, pieces_of(opened.packs), opened.packs.count(), operation.mode,
                    resources));
  return {};
}

Status run_hold_histogram(const HoldHistogram& operation) {
  OpenedSong opened = TRY(open_song(operation.input_path));
  // Without an output the same analysis is run only for its histogram.
  const Histogram histogram = TRY(
      analyze_holds(std::nullopt, pieces_of(opened.packs), opened.packs.count(), operation.mode));
  return with_memory_of("print histogram", [&] { return print_line(histogram_text(histogram)); });
}

Status run_operation(std::span<const char* const> arguments) {
  const Operation operation = TRY(parse_command_line(arguments));
  if (std::holds_alternative<ShowUsage>(operation)) {
    return print_line(kUsageText);
  }
  if (const auto* single = std::get_if<SingleFrame>(&operation)) {
    return run_single_frame(*single);
  }
  if (const auto* held = std::get_if<HeldFrames>(&operation)) {
    return run_held_frames(*held);
  }
  // The three other alternatives have been ruled out, so this get cannot throw. A new alternative
  // in Operation needs its own branch above.
  return run_hold_histogram(std::get<HoldHistogram>(operation));
}

}  // namespace

int run(std::span<const char* const> arguments) {
  // Every step that allocates names itself when it runs out of memory; whatever else runs out
  // is still a failure with its report, never an abort.
  return run_program(kTilegrabProgram, [&] { return run_operation(arguments); });
}

}  // namespace tilegrab
