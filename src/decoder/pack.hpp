// pack.hpp - one 24-byte subcode pack, viewed in place inside the loaded file
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tilegrab {

inline constexpr std::size_t kPackBytes = 24;
inline constexpr std::size_t kPackDataBytes = 16;

// Players read 300 packs a second.
inline constexpr std::uint32_t kPacksPerSecond = 300;

// Each byte of a pack is one subcode symbol: the six graphics channels R-W in bits 0-5, and in
// bits 7 and 6 the P and Q channels, which carry the disc's audio navigation. Most rips clear P
// and Q, but some keep them, and players decode the graphics from the six low bits alone.
inline constexpr std::uint8_t kGraphicsChannelsMask = 0x3F;

// Byte 0 of a pack, its six graphics bits.
inline constexpr std::uint8_t kGraphicsCommand = 0x09;
inline constexpr std::uint8_t kExtendedGraphicsCommand = 0x0A;

// A view of one pack. It never owns or copies the bytes; the loaded file outlives every Pack.
class Pack {
 public:
  explicit Pack(std::span<const std::uint8_t, kPackBytes> bytes) : bytes_(bytes.data()) {}

  // The command and the instruction code, without the P and Q bits.
  std::uint8_t command() const { return bytes_[kCommandOffset] & kGraphicsChannelsMask; }
  std::uint8_t instruction() const { return bytes_[kInstructionOffset] & kGraphicsChannelsMask; }
  // Operand byte `index` (0-15), pack byte 4 + index, all eight bits: each instruction masks
  // the fields it reads.
  std::uint8_t data(std::size_t index) const { return bytes_[kDataOffset + index]; }
  // All sixteen operand bytes, for instructions that read them as a block.
  std::span<const std::uint8_t, kPackDataBytes> data_bytes() const {
    return std::span<const std::uint8_t, kPackDataBytes>(bytes_ + kDataOffset, kPackDataBytes);
  }

 private:
  static constexpr std::size_t kCommandOffset = 0;
  static constexpr std::size_t kInstructionOffset = 1;
  static constexpr std::size_t kDataOffset = 4;

  const std::uint8_t* bytes_;
};

// The number of whole packs in `packs`.
inline std::size_t pack_count(std::span<const std::uint8_t> packs) {
  return packs.size() / kPackBytes;
}

// Pack `index` of a file's bytes; `index` must be below pack_count(packs).
inline Pack pack_at(std::span<const std::uint8_t> packs, std::size_t index) {
  return Pack(packs.subspan(index * kPackBytes).first<kPackBytes>());
}

}  // namespace tilegrab
