// fuzz_input.hpp - how the pack fuzz targets read an input: a mode byte, then packs
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "decoder/decode_mode.hpp"
#include "decoder/pack.hpp"

namespace tilegrab::fuzzing {

struct PackInput {
  DecodeMode mode = DecodeMode::cdg;
  std::span<const std::uint8_t> packs;  // a whole number of packs
};

// Bit 0 of the first byte picks the decode mode (1 is cdeg); the bytes after it are the pack file,
// cut to a whole number of packs. The seeds are .cdg windows with one such byte put in front.
inline PackInput split_pack_input(const std::uint8_t* data, std::size_t size) {
  PackInput input;
  if (size == 0) {
    return input;
  }
  input.mode = (data[0] & 1U) != 0 ? DecodeMode::cdeg : DecodeMode::cdg;
  const std::size_t pack_bytes = (size - 1) / kPackBytes * kPackBytes;
  input.packs = std::span<const std::uint8_t>(data + 1, pack_bytes);
  return input;
}

}  // namespace tilegrab::fuzzing
