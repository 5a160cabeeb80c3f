// snapshot.cpp - the single-frame operation: the screen after the first packs, as one PNG
#include "driver/snapshot.hpp"

#include <memory>

#include "common/out_of_memory.hpp"
#include "decoder/decode_pass.hpp"
#include "image_output/output_file.hpp"
#include "image_output/png_encoder.hpp"
#include "image_output/png_file.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {

Status snapshot_frame(std::span<const std::uint8_t> packs, const char* output_path,
                      const FileIdentity& input, DecodeMode mode) {
  std::unique_ptr<DecodePass> pass;
  std::unique_ptr<OutputFile> file;
  Status ready = with_memory_of("decode packs", [&]() -> Status {
    pass = std::make_unique<DecodePass>(mode);
    file = std::make_unique<OutputFile>();
    return {};
  });
  if (!ready) {
    return ready;
  }
  if (Status created = file->create(output_path, input); !created) {
    return created;
  }
  const std::size_t count = pack_count(packs);
  for (std::size_t index = 0; index < count; ++index) {
    (void)pass->apply(pack_at(packs, index));
  }
  return with_memory_of("write png", [&]() -> Status {
    const FrameImage frame = render_frame(pass->state(), mode);
    PngEncoder encoder;
    const Result<std::span<const std::uint8_t>> png = encoder.encode(frame.bytes());
    if (!png) {
      return failed(png.error());
    }
    return write_png_file(*png, *file);
  });
}

}  // namespace tilegrab
