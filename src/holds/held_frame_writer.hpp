// held_frame_writer.hpp - writes the frame of each long hold, skipping repeats of the last one
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"
#include "holds/held_frame_name.hpp"
#include "image_output/output_file.hpp"
#include "image_output/png_encoder.hpp"
#include "render/frame_image.hpp"

namespace tilegrab {

class HeldFrameWriter {
 public:
  HeldFrameWriter(std::string out_base, const FileIdentity& input, DecodeMode mode)
      : out_base_(std::move(out_base)), input_(input), mode_(mode) {}

  // Renders `held` for the hold from pack `hold_start`, `hold_length` packs long. A frame equal
  // to the last one written gets the skip line; any other is named on standard error and then
  // written.
  Status emit(const DisplayState& held, std::uint64_t hold_start, std::uint64_t hold_length);

 private:
  // out_base is examined when the first frame is due, and only then.
  Result<const OutputBase*> output_base();

  std::string out_base_;
  FileIdentity input_;
  DecodeMode mode_;
  std::optional<OutputBase> output_base_;
  std::optional<FrameImage> previous_frame_;
  PngEncoder encoder_;
  OutputFile file_;
};

}  // namespace tilegrab
