// held_frame_writer.cpp - writes the frame of each long hold, skipping repeats of the last one
#include "holds/held_frame_writer.hpp"

#include "common/standard_error.hpp"
#include "holds/quoted_path.hpp"
#include "image_output/png_file.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {

// Turns a held screen into pixels, drops it if it repeats the stored frame, and otherwise passes
// it through naming, printing, encoding and writing, stopping at the first step that fails. The
// output base is split once and then shared by later calls.
Status HeldFrameWriter::emit(const DisplayState& held, std::uint64_t hold_start,
                             std::uint64_t hold_length) {
  FrameImage frame = render_frame(held, mode_);
  if (previous_frame_ && *previous_frame_ == frame) {
    return print_line("skipped " + std::to_string(hold_start) + " (held for " +
                      std::to_string(hold_length) + " packs but same as prev)");
  }
  const Result<const OutputBase*> base = output_base();
  if (!base) {
    return failed(base.error());
  }
  const std::string path = held_frame_path(**base, hold_start);
  if (Status printed =
          print_line(quoted_path(path) + " (held for " + std::to_string(hold_length) + " packs)");
      !printed) {
    return printed;
  }
  if (Status created = file_.create(path.c_str(), input_); !created) {
    return created;
  }
  // On failure `file_` stays open until the next create() or its destructor discards it.
  const Result<std::span<const std::uint8_t>> png = encoder_.encode(frame.bytes());
  if (!png) {
    return failed(png.error());
  }
  // The file is closed before the next hold is looked at.
  if (Status written = write_png_file(*png, file_); !written) {
    return written;
  }
  // Stored only after a successful write, so screens A, A, B, A give three files: the second A is
  // skipped, the last is not.
  previous_frame_ = std::move(frame);
  return {};
}

// A failed split stores nothing, so a later call tries again.
Result<const OutputBase*> HeldFrameWriter::output_base() {
  if (!output_base_) {
    Result<OutputBase> base = split_out_base(out_base_);
    if (!base) {
      return failed(base.error());
    }
    output_base_ = std::move(*base);
  }
  return &*output_base_;
}

}  // namespace tilegrab
