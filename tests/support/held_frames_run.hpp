// held_frames_run.hpp - one held-frame analysis in this process, and everything it leaves: the
// lines on standard error, the files in the folder, the histogram or the failure
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "decoder/decode_mode.hpp"
#include "holds/held_frame_output.hpp"
#include "holds/histogram.hpp"
#include "support/made_up_load.hpp"

namespace tilegrab::testing {

struct HeldFramesRun {
  std::string stderr_text;
  std::map<std::string, std::vector<std::uint8_t>> files;  // every file left in the folder, by name
  std::string failure;  // the failure's place and message, empty when the analysis succeeded
  Histogram histogram;  // when it succeeded

  // stderr_text line by line, without the line feeds.
  std::vector<std::string> lines() const;
};

// What a test arms just before the analysis and disarms just after it, so that the capture of
// standard error and the reading of the files are left alone (a fault in the allocator, say).
struct AroundAnalysis {
  std::function<void()> arm;
  std::function<void()> disarm;
};

// Analyzes `packs` with held frames named from `out_base`, whose folder must exist, on `threads`
// threads started by `launch_thread`, and reads that folder's files afterwards. The threads follow
// the load `sample_load` makes up: by default a machine that leaves them all in use, whatever
// else runs on this one.
HeldFramesRun run_held_frames(std::span<const std::uint8_t> packs, DecodeMode mode,
                              std::uint64_t min_held_packs, const std::string& out_base,
                              std::size_t threads = 1,
                              ThreadLauncher launch_thread = launch_system_thread,
                              const AroundAnalysis& around = {},
                              ProcessorLoadSampler sample_load = idle_machine);

}  // namespace tilegrab::testing
