// pack.hpp - one 24-byte subcode pack, viewed in place inside the loaded file
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tilegrab {

inline constexpr std::size_t kPackBytes = 24;
inline constexpr std::size_t kPackDataBytes = 16;

// Byte 0 of a pack, compared whole: no bits are masked off.
inline constexpr std::uint8_t kGraphicsCommand = 0x09;
inline constexpr std::uint8_t kExtendedGraphicsCommand = 0x0A;

// A view of one pack. It never owns or copies the bytes; the loaded file outlives every Pack.
class Pack {
 public:
  explicit Pack(std::span<const std::uint8_t, kPackBytes> bytes) : bytes_(bytes.data()) {}

  std::uint8_t command() const { return bytes_[kCommandOffset]; }
  std::uint8_t instruction() const { return bytes_[kInstructionOffset]; }
  // Operand byte `index` (0-15), pack byte 4 + index.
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
