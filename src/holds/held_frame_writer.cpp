// held_frame_writer.cpp - writes the frame of each long hold, skipping repeats of the last one
#include "holds/held_frame_writer.hpp"

#include "common/fatal_failure.hpp"
#include "holds/quoted_path.hpp"
#include "holds/stderr_line.hpp"
#include "image_output/output_file.hpp"
#include "image_output/write_frame_file.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {

void HeldFrameWriter::emit(const DisplayState& held, std::uint64_t hold_start,
                           std::uint64_t hold_length) {
  FrameImage frame = render_frame(held, mode_);
  if (previous_frame_ && *previous_frame_ == frame) {
    print_stderr_line("skipped " + std::to_string(hold_start) + " (held for " +
                      std::to_string(hold_length) + " packs but same as prev)");
    return;
  }
  const std::string path = held_frame_path(output_base(), hold_start);
  print_stderr_line(quoted_path(path) + " (held for " + std::to_string(hold_length) + " packs)");
  {
    OutputFile file = OutputFile::create(path.c_str());
    write_frame_or_fail(frame, file);
  }  // The file is closed before the next hold is looked at.
  previous_frame_ = std::move(frame);
}

const OutputBase& HeldFrameWriter::output_base() {
  if (!output_base_) {
    OutputBase base;
    if (const Status split = split_out_base(out_base_, base); !split.ok()) {
      fatal_failure(split.description());
    }
    output_base_ = std::move(base);
  }
  return *output_base_;
}

}  // namespace tilegrab
