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
namespace {

// What the snapshot writes with: the frame, the encoder and its file's buffers.
struct SnapshotOutput {
  FrameImage frame;
  PngEncoder encoder;
  EncodedPng png;
  OutputFile file;
};

}  // namespace

Status snapshot_frame(std::span<const std::uint8_t> packs, const char* output_path,
                      const FileIdentity& input, DecodeMode mode) {
  std::unique_ptr<DecodePass> pass;
  std::unique_ptr<SnapshotOutput> output;
  if (Status made = with_memory_of("decode packs",
                                   [&]() -> Status {
                                     pass = std::make_unique<DecodePass>(mode);
                                     return {};
                                   });
      !made) {
    return made;
  }
  if (Status made = with_memory_of("write png",
                                   [&]() -> Status {
                                     output = std::make_unique<SnapshotOutput>();
                                     return {};
                                   });
      !made) {
    return made;
  }
  if (Status created = output->file.create(output_path, input); !created) {
    return created;
  }
  const std::size_t count = pack_count(packs);
  for (std::size_t index = 0; index < count; ++index) {
    (void)pass->apply(pack_at(packs, index));
  }
  render_frame_into(pass->state(), mode, output->frame);
  if (Status encoded = output->encoder.encode(output->frame.bytes(), output->png); !encoded) {
    return encoded;
  }
  return write_png_file(output->png.bytes(), output->file);
}

}  // namespace tilegrab
