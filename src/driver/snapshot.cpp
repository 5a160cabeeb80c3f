// snapshot.cpp - the single-frame operation: the screen after the first packs, as one PNG
#include "driver/snapshot.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include "common/file_hint.hpp"
#include "common/interrupt_signals.hpp"
#include "common/out_of_memory.hpp"
#include "decoder/decode_pass.hpp"
#include "files/whole_files.hpp"
#include "image_output/output_file.hpp"
#include "image_output/png_encoder.hpp"
#include "image_output/png_file.hpp"
#include "render/render_frame.hpp"

namespace tilegrab {
namespace {

// The frame, as the PNG encoder takes its size.
constexpr ImageSize kFrameSize{kFrameWidth, kFrameHeight};

// What the snapshot writes with: the frame, the encoder and its file's buffers.
struct SnapshotOutput {
  explicit SnapshotOutput(Durability durability) : files(durability) {}

  FrameImage frame;
  PngEncoder encoder{kFrameSize};
  EncodedPng png{kFrameSize};
  WholeFiles files;
  OutputFile file{files};
};

// Applies the first `count` packs of `packs` to `pass`, reading no piece past them.
Status decode_first(SongPacks& packs, std::uint64_t count, DecodePass& pass) {
  for (std::uint64_t index = 0; index < count;) {
    const std::span<const std::uint8_t> piece = TRY(packs.next());
    if (piece.empty()) {
      return failed(Failure::inequality("packs read >= packs decoded", index, count));
    }
    const std::uint64_t take = std::min<std::uint64_t>(pack_count(piece), count - index);
    for (std::uint64_t offset = 0; offset < take; ++offset, ++index) {
      if (index % kPacksBetweenSignalLooks == 0) {
        TRY(check_interrupted());
      }
      (void)pass.apply(pack_at(piece, static_cast<std::size_t>(offset)));
    }
  }
  return {};
}

}  // namespace

Status snapshot_frame(SongPacks& packs, std::uint64_t count, const char* output_path,
                      const FileIdentity& input, DecodeMode mode, Durability durability) {
  std::unique_ptr<DecodePass> pass;
  std::unique_ptr<SnapshotOutput> output;
  TRY(with_memory_of("decode packs", [&]() -> Status {
    pass = std::make_unique<DecodePass>(mode);
    return {};
  }));
  TRY(with_memory_of("write png", [&]() -> Status {
    output = std::make_unique<SnapshotOutput>(durability);
    return {};
  }));
  // The file is created before any pack is decoded.
  if (Status created = output->file.create(output_path, input); !created) {
    return failed(naming_output(std::move(created.error()), output_path));
  }
  TRY(decode_first(packs, count, *pass));
  render_frame_into(pass->state(), mode, output->frame);
  Status written = output->encoder.encode(output->frame.bytes(), output->png);
  if (written) {
    written = write_png_file(output->png.bytes(), output->file);
  }
  if (written) {
    written = output->files.finish();
  }
  if (!written) {
    return failed(naming_output(std::move(written.error()), output_path));
  }
  return {};
}

}  // namespace tilegrab
