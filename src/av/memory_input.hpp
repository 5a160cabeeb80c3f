// memory_input.hpp - bytes in memory opened by libavformat as a file, through its own AVIO context
//
// The sound of a zipped song is unpacked into memory; FFmpeg reads it from there, never from a
// temporary file. FFmpeg is given no path to open: any other file the demuxer asks for (a
// playlist's entries, a reference in a movie) is refused, so the bytes of an archive cannot make
// it read anything else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "av/av_handles.hpp"
#include "common/failure.hpp"
#include "common/result.hpp"

namespace tilegrab {

// The bytes of a sound, shared by the inputs that read them (the sound is read twice).
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// An input context reading `bytes`, and the bytes and the AVIO context it reads through: the
// context is closed before they go.
class MemoryInput {
 public:
  // Opens `bytes` as a media file named `name` (only its extension counts, as a hint to the
  // probe), its streams found. libavformat's loops give up once a signal interrupts the run.
  // Fails with `step` and FFmpeg's description, or kEmptyMedia for no bytes (av_failure.hpp).
  static Result<std::unique_ptr<MemoryInput>> open(const std::string& name, SharedBytes bytes,
                                                   StepName step);

  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;
  ~MemoryInput() = default;

  AVFormatContext& context() const { return *context_; }

 private:
  explicit MemoryInput(SharedBytes bytes) : bytes_(std::move(bytes)) {}

  static int read_bytes(void* opaque, std::uint8_t* destination, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

  // Declared in the order they are made; destroyed the other way round.
  SharedBytes bytes_;
  std::size_t position_ = 0;
  IoHandle io_;
  InputHandle context_;
};

}  // namespace tilegrab
