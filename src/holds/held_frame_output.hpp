// held_frame_output.hpp - what a held-frame run is asked for, and what it may use
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_identity.hpp"
#include "files/durability.hpp"
#include "pipeline/processor_load.hpp"
#include "pipeline/thread_launcher.hpp"

namespace tilegrab {

// The settings of held-frame extraction, from the command line.
struct HeldFrameOutput {
  std::string out_base;  // a path as raw bytes, exactly as given on the command line
  std::uint64_t min_held_packs = 0;
  Durability durability = Durability::none;  // how far the files are made to outlive a crash
};

// What the run lends the extraction besides its settings.
struct HeldFrameResources {
  FileIdentity input;  // the pack file, which no frame's file may replace
  // The threads that render, encode and write frames, the calling one included.
  std::size_t threads = 1;
  ThreadLauncher launch_thread = launch_system_thread;  // how they are started
  // The machine's load, which the threads in use follow (see pipeline/processor_load.hpp).
  ProcessorLoadSampler sample_load = sample_processor_load;
};

}  // namespace tilegrab
