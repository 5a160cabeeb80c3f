// held_frames_run.cpp - one held-frame analysis in this process, and everything it leaves: the
// lines on standard error, the files in the folder, the histogram or the failure
#include "support/held_frames_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "holds/analyze_holds.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {

// Runs analyze_holds once with standard error captured, and gathers what it printed, returned and
// wrote into one HeldFramesRun. The two hooks run inside the capture, close around the analysis,
// and the folder is read only after both the capture and the hooks are done. lines() splits the
// captured text afterwards: "a\nb" and "a\nb\n" both give two lines, and empty text gives none.
std::vector<std::string> HeldFramesRun::lines() const {
  std::vector<std::string> split;
  for (std::size_t start = 0; start < stderr_text.size();) {
    const std::size_t end = stderr_text.find('\n', start);
    // Without a line feed end is npos, and npos - start still reaches past the text, so substr
    // stops at its end.
    split.push_back(stderr_text.substr(start, end - start));
    start = end == std::string::npos ? stderr_text.size() : end + 1;
  }
  return split;
}

HeldFramesRun run_held_frames(std::span<const std::uint8_t> packs, DecodeMode mode,
                              std::uint64_t min_held_packs, const std::string& out_base,
                              std::size_t threads, ThreadLauncher launch_thread,
                              const AroundAnalysis& around, ProcessorLoadSampler sample_load) {
  HeldFramesRun run;
  ::testing::internal::CaptureStderr();
  // Calling an empty std::function would throw, and the default AroundAnalysis has two of them.
  if (around.arm) {
    around.arm();
  }
  const Result<Histogram> histogram =
      analyze_holds(HeldFrameOutput{out_base, min_held_packs}, packs, mode,
                    HeldFrameResources{.input = {},
                                       .threads = threads,
                                       .launch_thread = launch_thread,
                                       .sample_load = sample_load});
  if (around.disarm) {
    around.disarm();
  }
  run.stderr_text = ::testing::internal::GetCapturedStderr();
  if (histogram) {
    run.histogram = *histogram;
  } else {
    const Failure& failure = histogram.error();
    run.failure = std::string(failure.where().file_name()) + ":" +
                  std::to_string(failure.where().line()) + " " + failure.text();
  }
  // The folder is listed whole, so files that were there before the run are reported too.
  const std::filesystem::path folder = std::filesystem::path(out_base).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      run.files[entry.path().filename().string()] = read_file(entry.path().string());
    }
  }
  return run;
}

}  // namespace tilegrab::testing
