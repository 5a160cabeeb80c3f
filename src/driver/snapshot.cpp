// snapshot.cpp - the single-frame operation: the screen after the first packs, as one PNG
#include "driver/snapshot.hpp"

#include <memory>

#include "decoder/apply_pack.hpp"
#include "image_output/output_file.hpp"
#include "image_output/write_frame_file.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {

void snapshot_frame(std::span<const std::uint8_t> packs, const char* output_path, DecodeMode mode) {
  const auto state = std::make_unique<DisplayState>();
  OutputFile file = OutputFile::create(output_path);
  const std::size_t count = pack_count(packs);
  for (std::size_t index = 0; index < count; ++index) {
    (void)apply_pack(*state, pack_at(packs, index), mode);
  }
  const FrameImage frame = render_frame(*state, mode);
  write_frame_or_fail(frame, file);
}

}  // namespace tilegrab
