// snapshot.cpp - the single-frame operation: the screen after the first packs, as one PNG
#include "driver/snapshot.hpp"

#include "decoder/decode_pass.hpp"
#include "image_output/output_file.hpp"
#include "image_output/write_frame_file.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {

void snapshot_frame(std::span<const std::uint8_t> packs, const char* output_path, DecodeMode mode) {
  DecodePass pass(mode);
  OutputFile file = OutputFile::create(output_path);
  const std::size_t count = pack_count(packs);
  for (std::size_t index = 0; index < count; ++index) {
    (void)pass.apply(pack_at(packs, index));
  }
  const FrameImage frame = render_frame(pass.state(), mode);
  write_frame_or_fail(frame, file);
}

}  // namespace tilegrab
