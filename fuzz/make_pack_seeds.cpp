// make_pack_seeds.cpp - writes synthetic seeds that reach every instruction in every mode pair
//
// Real discs seldom use the extended instructions, and random bytes almost never line up a
// memory control with a colour load on the right plane. These seeds do it for the fuzzer: one
// seed per write and display mode pair, a memory control followed by every instruction with
// non-trivial operands, and a graphics-only stream that scrolls far enough to wrap both origins.
// Each is written once per decode mode, in the layout of fuzz_input.hpp. The seeds are short, so
// the renders that check unchanged packs reach every pack of them.
//
// usage: make_pack_seeds FOLDER
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/instruction_codes.hpp"
#include "decoder/pack.hpp"

namespace tilegrab::fuzzing {
namespace {

using PackBytes = std::array<std::uint8_t, kPackBytes>;
using PackData = std::array<std::uint8_t, kPackDataBytes>;

constexpr std::size_t kDataOffset = 4;
constexpr std::uint8_t kModeValues = 4;          // write modes and display modes alike
constexpr std::uint8_t kDisplayModeShift = 2;    // memory control: display mode in bits 2-3
constexpr std::uint8_t kBothColor256 = 0x03;     // memory control that puts the 256 table in effect
constexpr std::uint8_t kScrollLeftAndUp = 0x20;  // command 2 in bits 4-5 of a scroll field
constexpr std::uint8_t kScrollRightAndDown = 0x10;
constexpr int kWrappingScrolls = 60;  // more than 50 columns and 18 rows

PackBytes pack(std::uint8_t command, std::uint8_t instruction, const PackData& data = {}) {
  PackBytes bytes{};
  bytes[0] = command;
  bytes[1] = instruction;
  std::copy(data.begin(), data.end(), bytes.begin() + kDataOffset);
  return bytes;
}

PackBytes graphics(std::uint8_t instruction, const PackData& data = {}) {
  return pack(kGraphicsCommand, instruction, data);
}
PackBytes extended(std::uint8_t instruction, const PackData& data = {}) {
  return pack(kExtendedGraphicsCommand, instruction, data);
}

// Sixteen different operand bytes, so colour loads take values of every kind.
PackData varied(std::uint8_t salt) {
  PackData data{};
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(salt * 37 + i * 13);
  }
  return data;
}

PackData tile(std::uint8_t colors, std::uint8_t row, std::uint8_t column) {
  PackData data = varied(colors);
  data[0] = colors & 0x0F;         // colour0, channel 0
  data[1] = (colors >> 4) & 0x0F;  // colour1
  data[2] = row;
  data[3] = column;
  return data;
}

PackData operand(std::uint8_t first, std::uint8_t second = 0, std::uint8_t third = 0) {
  PackData data{};
  data[0] = first;
  data[1] = second;
  data[2] = third;
  return data;
}

// One memory control, then every instruction of both sets once.
void add_mode_pair(std::vector<PackBytes>& packs, std::uint8_t write_mode, std::uint8_t display) {
  const auto salt = static_cast<std::uint8_t>(write_mode * kModeValues + display);
  packs.push_back(
      extended(extended_code::kMemoryControl,
               operand(static_cast<std::uint8_t>(write_mode | (display << kDisplayModeShift)))));
  packs.push_back(extended(extended_code::kLoadColorTable256First, varied(salt)));
  packs.push_back(extended(extended_code::kLoadPlaneColorTableLast, varied(salt + 1)));
  packs.push_back(graphics(graphics_code::kLoadColorTableLow, varied(salt + 2)));
  packs.push_back(graphics(graphics_code::kLoadColorTableHigh, varied(salt + 3)));
  packs.push_back(graphics(graphics_code::kMemoryPreset, operand(salt)));
  packs.push_back(graphics(graphics_code::kBorderPreset, operand(salt + 1)));
  packs.push_back(graphics(graphics_code::kTileBlock, tile(0x5A, 5, 7)));
  packs.push_back(graphics(graphics_code::kTileBlockXor, tile(0x3C, 5, 7)));
  packs.push_back(extended(extended_code::kTileBlock, tile(0xA5, 6, 8)));
  packs.push_back(extended(extended_code::kTileBlockXor, tile(0xC3, 6, 8)));
  packs.push_back(graphics(graphics_code::kScrollPreset,
                           operand(salt, kScrollLeftAndUp | 3, kScrollRightAndDown | 7)));
  packs.push_back(graphics(graphics_code::kScrollCopy,
                           operand(0, kScrollRightAndDown | 1, kScrollLeftAndUp | 2)));
  packs.push_back(extended(static_cast<std::uint8_t>(extended_code::kLoadColorTable256First + salt),
                           varied(salt + 4)));
  packs.push_back(
      extended(static_cast<std::uint8_t>(extended_code::kLoadColorLowBitsFirst + salt % 16),
               varied(salt + 5)));
  packs.push_back(extended(extended_code::kMemoryControl, operand(kBothColor256)));
  packs.push_back(PackBytes{});  // a pack no mode decodes
}

std::vector<PackBytes> wrapping_scrolls() {
  std::vector<PackBytes> packs;
  packs.push_back(graphics(graphics_code::kLoadColorTableLow, varied(1)));
  packs.push_back(graphics(graphics_code::kTileBlock, tile(0x1F, 0, 0)));
  for (int step = 0; step < kWrappingScrolls; ++step) {
    const auto offset = static_cast<std::uint8_t>(step);
    packs.push_back(graphics(
        graphics_code::kScrollPreset,
        operand(offset, kScrollLeftAndUp | (offset & 7), kScrollLeftAndUp | (offset & 15))));
  }
  for (int step = 0; step < kWrappingScrolls; ++step) {
    packs.push_back(
        graphics(graphics_code::kScrollCopy, operand(0, kScrollRightAndDown, kScrollRightAndDown)));
  }
  return packs;
}

bool write_seed(const std::string& path, std::uint8_t mode_byte,
                const std::vector<PackBytes>& packs) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.put(static_cast<char>(mode_byte));
  for (const PackBytes& bytes : packs) {
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(kPackBytes));
  }
  return static_cast<bool>(file);
}

}  // namespace
}  // namespace tilegrab::fuzzing

int main(int argc, char** argv) {
  using namespace tilegrab::fuzzing;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pack_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool written = true;
  for (const std::uint8_t mode_byte : {0, 1}) {
    const std::string suffix = "-" + std::to_string(mode_byte);
    for (std::uint8_t write_mode = 0; write_mode < kModeValues; ++write_mode) {
      for (std::uint8_t display = 0; display < kModeValues; ++display) {
        std::vector<PackBytes> packs;
        add_mode_pair(packs, write_mode, display);
        written &= write_seed(folder + "/mode-pair-" + std::to_string(write_mode) + "-" +
                                  std::to_string(display) + suffix,
                              mode_byte, packs);
      }
    }
    written &= write_seed(folder + "/wrapping-scrolls" + suffix, mode_byte, wrapping_scrolls());
  }
  if (!written) {
    std::fprintf(stderr, "make_pack_seeds: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
