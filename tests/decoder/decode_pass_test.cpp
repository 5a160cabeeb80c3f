// decode_pass_test.cpp - a DecodePass leaves the same state and returns the same `changed` as
// the dispatch rule applied pack by pack, repeated memory presets included
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "decoder/decode_pass.hpp"
#include "decoder/instruction_codes.hpp"
#include "decoder_test_support.hpp"
#include "support/corpus.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// Runs `bytes` through a DecodePass and through apply_pack side by side; the states are compared
// after every pack when `compare_every_pack`, else after every memory preset and at the end.
void expect_same_as_apply_pack(const std::vector<std::uint8_t>& bytes, DecodeMode mode,
                               bool compare_every_pack) {
  DecodePass pass(mode);
  const auto reference = std::make_unique<DisplayState>();
  const std::span<const std::uint8_t> packs(bytes);
  for (std::size_t index = 0; index < pack_count(packs); ++index) {
    const Pack pack = pack_at(packs, index);
    ASSERT_EQ(pass.apply(pack), apply_pack(*reference, pack, mode)) << "pack " << index;
    const bool preset =
        pack.command() == kGraphicsCommand && pack.instruction() == graphics_code::kMemoryPreset;
    if (compare_every_pack || preset || index + 1 == pack_count(packs)) {
      ASSERT_EQ(first_difference(pass.state(), *reference), "") << "pack " << index;
    }
  }
}

TEST(DecodePass, RepeatedPresetsAroundEveryKindOfWrite) {
  const TileBlockFields tile{
      .color0 = 2, .color1 = 5, .row = 3, .column = 7, .pattern = pattern_of(0x2A)};
  // Each group repeats a preset after something that the preset must undo or that changes where
  // the preset goes; empty packs between presets must not end a repeat.
  PackStream stream;
  stream.add_repeated(memory_preset(4), 3).add(empty_pack()).add(memory_preset(4));
  stream.add(tile_block(tile)).add(memory_preset(4));
  stream.add(tile_block(tile, true)).add(memory_preset(4));
  stream.add(scroll_preset({.color = 9, .horizontal_command = 1})).add(memory_preset(4));
  stream.add(scroll_copy({.vertical_command = 2, .vertical_offset = 3})).add(memory_preset(4));
  stream.add(memory_preset(6)).add(memory_preset(4)).add(memory_preset(0x34));
  stream.add(memory_control(3, 3)).add(memory_preset(4)).add(extended_tile_block(tile));
  stream.add(memory_control(3, 0)).add(memory_preset(4)).add(tile_block(tile));
  stream.add(memory_preset(4)).add(memory_control(0, 1)).add_repeated(memory_preset(4), 2);
  stream.add(memory_control(2, 2)).add_repeated(memory_preset(7), 2);
  for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
    SCOPED_TRACE(mode == DecodeMode::cdg ? "cdg" : "cdeg");
    expect_same_as_apply_pack(stream.bytes(), mode, true);
  }
}

TEST(DecodePass, CorpusSongs) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  for (const std::string& path : corpus_files()) {
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> bytes = read_file(path);
    for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
      expect_same_as_apply_pack(bytes, mode, false);
    }
  }
}

}  // namespace
}  // namespace tilegrab::testing
