// make_demo_cdg.cpp - writes the bundled sample disc image (samples/demo.cdg) pack by pack
//
// The sample is a short karaoke screen: a title page, a verse whose words light up one after
// another, the lyrics rolling up to make room for a new line, a sideways slide, and an
// extended-graphics page with a 256-colour gradient. It is built here from raw packs, on purpose
// without any of tilegrab's own code, so that it is an independent producer of the format.
//
// Usage: make_demo_cdg OUTPUT.cdg

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Packs

constexpr std::size_t kPackBytes = 24;
constexpr std::size_t kPacksPerPacket = 4;  // files hold whole 96-byte packets
constexpr std::size_t kInstructionOffset = 1;
constexpr std::size_t kDataOffset = 4;
constexpr std::size_t kDataBytes = 16;

constexpr std::uint8_t kGraphicsCommand = 0x09;
constexpr std::uint8_t kExtendedCommand = 0x0A;

// Graphics instruction codes (command 0x09).
enum class Graphics : std::uint8_t {
  MemoryPreset = 1,
  BorderPreset = 2,
  TileBlock = 6,
  ScrollPreset = 20,
  ScrollCopy = 24,
  LoadColorTableLow = 30,
  LoadColorTableHigh = 31,
  TileBlockXor = 38,
};

// Extended graphics instruction codes (command 0x0A).
enum class Extended : std::uint8_t {
  MemoryControl = 3,
  TileBlock = 6,
  TileBlockXor = 14,
  LoadColorTable256First = 16,  // 16 + block, block 0-31: entries block*8 .. block*8+7
  LoadColorLowBitsFirst = 48,   // 48 + group, group 0-15: entries group*16 .. group*16+15
};

using PackData = std::array<std::uint8_t, kDataBytes>;

// Players read 300 packs a second; pauses are counted in packs.
constexpr std::size_t kPacksPerSecond = 300;

// The pack stream being built. Pauses are empty (all-zero) packs, which no player decodes.
class PackWriter {
 public:
  void graphics(Graphics code, const PackData& data) {
    add(kGraphicsCommand, static_cast<std::uint8_t>(code), data);
  }
  void extended(std::uint8_t code, const PackData& data) { add(kExtendedCommand, code, data); }
  void extended(Extended code, const PackData& data) {
    extended(static_cast<std::uint8_t>(code), data);
  }
  void pause(std::size_t packs) { bytes_.resize(bytes_.size() + packs * kPackBytes, 0); }
  void pad_to_packet() {
    while (pack_count() % kPacksPerPacket != 0) {
      pause(1);
    }
  }
  std::size_t pack_count() const { return bytes_.size() / kPackBytes; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  void add(std::uint8_t command, std::uint8_t code, const PackData& data) {
    const std::size_t start = bytes_.size();
    bytes_.resize(start + kPackBytes, 0);
    bytes_[start] = command;
    bytes_[start + kInstructionOffset] = code;
    std::copy(data.begin(), data.end(), bytes_.begin() + start + kDataOffset);
  }

  std::vector<std::uint8_t> bytes_;
};

// ---------------------------------------------------------------------------------------------
// Instructions

constexpr std::size_t kTileRows = 18;
constexpr std::size_t kTileColumns = 50;
constexpr std::size_t kTilePixelRows = 12;
constexpr std::uint8_t kFullRow = 0x3F;  // all six pixels of a tile row
// With both fine offsets 0 a player shows screen tile rows 1-16 and columns 1-48.
constexpr std::size_t kFirstVisibleRow = 1;
constexpr std::size_t kLastVisibleRow = 16;
constexpr std::size_t kFirstVisibleColumn = 1;
constexpr std::size_t kVisibleColumns = 48;
constexpr std::uint8_t kMaxOffsetX = 5;
constexpr std::uint8_t kMaxOffsetY = 11;

using TilePattern = std::array<std::uint8_t, kTilePixelRows>;  // bit 5 is the leftmost pixel
constexpr TilePattern kSolidTile{kFullRow, kFullRow, kFullRow, kFullRow, kFullRow, kFullRow,
                                 kFullRow, kFullRow, kFullRow, kFullRow, kFullRow, kFullRow};

// One colour with 4-bit components (plane palettes) or 6-bit components (256-colour table).
struct Color {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

PackData preset_data(std::uint8_t color) {
  return PackData{color};
}

// Eight 4-bit colours in the 12-bit load format: red and the top of green in the first byte,
// the rest of green and blue in the second.
PackData color_table_data(const std::array<Color, 8>& colors) {
  PackData data{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const Color& c = colors[i];
    data[2 * i] = static_cast<std::uint8_t>((c.red << 2) | (c.green >> 2));
    data[2 * i + 1] = static_cast<std::uint8_t>(((c.green & 0x03) << 4) | c.blue);
  }
  return data;
}

struct TileColors {
  std::uint8_t background;  // colour0: pixels whose pattern bit is 0
  std::uint8_t foreground;  // colour1: pixels whose pattern bit is 1
};

// A tile block on channel 0 at screen tile (row, column).
PackData tile_data(TileColors colors, std::size_t row, std::size_t column,
                   const TilePattern& pattern) {
  PackData data{};
  data[0] = colors.background;
  data[1] = colors.foreground;
  data[2] = static_cast<std::uint8_t>(row);
  data[3] = static_cast<std::uint8_t>(column);
  std::copy(pattern.begin(), pattern.end(), data.begin() + 4);
  return data;
}

enum class ScrollCommand : std::uint8_t { None = 0, RightOrDown = 1, LeftOrUp = 2 };

PackData scroll_data(std::uint8_t fill_color, ScrollCommand horizontal, std::uint8_t offset_x,
                     ScrollCommand vertical, std::uint8_t offset_y) {
  PackData data{};
  data[0] = fill_color;
  data[1] = static_cast<std::uint8_t>((static_cast<std::uint8_t>(horizontal) << 4) | offset_x);
  data[2] = static_cast<std::uint8_t>((static_cast<std::uint8_t>(vertical) << 4) | offset_y);
  return data;
}

constexpr std::uint8_t kWriteNone = 0;
constexpr std::uint8_t kWriteBoth = 3;
constexpr std::uint8_t kDisplayColor256 = 0;

PackData memory_control_data(std::uint8_t write_mode, std::uint8_t display_mode) {
  return PackData{static_cast<std::uint8_t>(write_mode | (display_mode << 2))};
}

// ---------------------------------------------------------------------------------------------
// Font: 5 x 7 glyphs, drawn in a 6 x 12 tile (small) or doubled across 2 x 2 tiles (large).

constexpr std::size_t kGlyphWidth = 5;
constexpr std::size_t kGlyphHeight = 7;
using GlyphRows = std::array<std::string_view, kGlyphHeight>;

// Each bank lists its characters and then their rows, one glyph after another with a blank
// between them; '#' is a lit pixel.
struct FontBank {
  std::string_view characters;
  GlyphRows rows;
};

// clang-format off
constexpr std::array<FontBank, 4> kFont{{
    {"ABCDEFGHIJKLM",
     {".###. ####. .###. ####. ##### ##### .###. #...# .###. ..### #...# #.... #...#",
      "#...# #...# #...# #...# #.... #.... #...# #...# ..#.. ...#. #..#. #.... ##.##",
      "#...# #...# #.... #...# #.... #.... #.... #...# ..#.. ...#. #.#.. #.... #.#.#",
      "##### ####. #.... #...# ####. ####. #.### ##### ..#.. ...#. ##... #.... #.#.#",
      "#...# #...# #.... #...# #.... #.... #...# #...# ..#.. ...#. #.#.. #.... #...#",
      "#...# #...# #...# #...# #.... #.... #...# #...# ..#.. #..#. #..#. #.... #...#",
      "#...# ####. .###. ####. ##### #.... .#### #...# .###. .##.. #...# ##### #...#"}},
    {"NOPQRSTUVWXYZ",
     {"#...# .###. ####. .###. ####. .#### ##### #...# #...# #...# #...# #...# #####",
      "#...# #...# #...# #...# #...# #.... ..#.. #...# #...# #...# #...# #...# ....#",
      "##..# #...# #...# #...# #...# #.... ..#.. #...# #...# #...# .#.#. .#.#. ...#.",
      "#.#.# #...# ####. #...# ####. .###. ..#.. #...# #...# #.#.# ..#.. ..#.. ..#..",
      "#..## #...# #.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#...",
      "#...# #...# #.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.# #...# ..#.. #....",
      "#...# .###. #.... .##.# #...# ####. ..#.. .###. ..#.. .#.#. #...# ..#.. #####"}},
    {"0123456789",
     {".###. ..#.. .###. ####. ...#. ##### ..##. ##### .###. .###.",
      "#...# .##.. #...# ....# ..##. #.... .#... ....# #...# #...#",
      "#..## ..#.. ....# ....# .#.#. ####. #.... ...#. #...# #...#",
      "#.#.# ..#.. ...#. .###. #..#. ....# ####. ..#.. .###. .####",
      "##..# ..#.. ..#.. ....# ##### ....# #...# .#... #...# ....#",
      "#...# ..#.. .#... ....# ...#. #...# #...# .#... #...# ...#.",
      ".###. .###. ##### ####. ...#. .###. .###. .#... .###. .##.."}},
    {" +-.,!':",
     {"..... ..... ..... ..... ..... ..#.. ..#.. .....",
      "..... ..#.. ..... ..... ..... ..#.. ..#.. .##..",
      "..... ..#.. ..... ..... ..... ..#.. .#... .##..",
      "..... ##### ##### ..... ..... ..#.. ..... .....",
      "..... ..#.. ..... ..... .##.. ..#.. ..... .##..",
      "..... ..#.. ..... .##.. ..#.. ..... ..... .##..",
      "..... ..... ..... .##.. .#... ..#.. ..... ....."}},
}};
// clang-format on

// Every bank row holds one glyph row per character, with one blank between glyphs.
constexpr bool font_is_well_formed() {
  for (const FontBank& bank : kFont) {
    for (const std::string_view row : bank.rows) {
      if (row.size() != bank.characters.size() * (kGlyphWidth + 1) - 1) {
        return false;
      }
    }
  }
  return true;
}
static_assert(font_is_well_formed());

// Row `y` (0-6) of `character` as 5 bits, the leftmost pixel in bit 4; unknown characters are
// blank.
std::uint8_t glyph_row(char character, std::size_t y) {
  for (const FontBank& bank : kFont) {
    const std::size_t index = bank.characters.find(character);
    if (index == std::string_view::npos) {
      continue;
    }
    const std::string_view row = bank.rows[y].substr(index * (kGlyphWidth + 1), kGlyphWidth);
    std::uint8_t bits = 0;
    for (const char pixel : row) {
      bits = static_cast<std::uint8_t>((bits << 1) | (pixel == '#' ? 1 : 0));
    }
    return bits;
  }
  return 0;
}

// Small text: the glyph in the left five columns of one tile, rows 3-9.
constexpr std::size_t kSmallGlyphTop = 3;

TilePattern small_glyph(char character) {
  TilePattern pattern{};
  for (std::size_t y = 0; y < kGlyphHeight; ++y) {
    pattern[kSmallGlyphTop + y] = static_cast<std::uint8_t>(glyph_row(character, y) << 1);
  }
  return pattern;
}

// Large text: every glyph pixel doubled, 10 x 14 pixels inside a cell of 2 x 2 tiles (12 x 24),
// one pixel in from the left and five down from the top.
constexpr std::size_t kLargeCellPixelsWide = 12;
constexpr std::size_t kLargeGlyphLeft = 1;
constexpr std::size_t kLargeGlyphTop = 5;
constexpr std::size_t kTilePixelsWide = 6;

struct LargeGlyph {
  std::array<std::array<TilePattern, 2>, 2> tiles{};  // [tile row][tile column]
};

LargeGlyph large_glyph(char character) {
  LargeGlyph glyph;
  for (std::size_t y = 0; y < 2 * kGlyphHeight; ++y) {
    const std::uint8_t bits = glyph_row(character, y / 2);
    const std::size_t cell_y = kLargeGlyphTop + y;
    for (std::size_t x = 0; x < 2 * kGlyphWidth; ++x) {
      if (((bits >> (kGlyphWidth - 1 - x / 2)) & 1) == 0) {
        continue;
      }
      const std::size_t cell_x = kLargeGlyphLeft + x;
      std::uint8_t& row =
          glyph.tiles[cell_y / kTilePixelRows][cell_x / kTilePixelsWide][cell_y % kTilePixelRows];
      row =
          static_cast<std::uint8_t>(row | (1 << (kTilePixelsWide - 1 - cell_x % kTilePixelsWide)));
    }
  }
  static_assert(kLargeGlyphLeft + 2 * kGlyphWidth <= kLargeCellPixelsWide);
  return glyph;
}

// ---------------------------------------------------------------------------------------------
// Drawing text

enum class TextSize { Small, Large };

std::size_t columns_per_character(TextSize size) {
  return size == TextSize::Small ? 1 : 2;
}

// The first tile column that centres `text` on the visible screen.
std::size_t centred_column(std::string_view text, TextSize size) {
  const std::size_t width = text.size() * columns_per_character(size);
  return kFirstVisibleColumn + (kVisibleColumns - std::min(width, kVisibleColumns)) / 2;
}

// Sends the tile blocks of `text` with its top-left tile at (row, column), one pack per tile, the
// way discs draw; `code` is a normal or an exclusive-or tile block.
void draw_text(PackWriter& out, Graphics code, std::size_t row, std::size_t column,
               std::string_view text, TextSize size, TileColors colors) {
  for (const char character : text) {
    if (character == ' ') {
      // nothing to draw
    } else if (size == TextSize::Small) {
      out.graphics(code, tile_data(colors, row, column, small_glyph(character)));
    } else {
      const LargeGlyph glyph = large_glyph(character);
      for (std::size_t tile_row = 0; tile_row < 2; ++tile_row) {
        for (std::size_t tile_column = 0; tile_column < 2; ++tile_column) {
          out.graphics(code, tile_data(colors, row + tile_row, column + tile_column,
                                       glyph.tiles[tile_row][tile_column]));
        }
      }
    }
    column += columns_per_character(size);
  }
}

void draw_centred(PackWriter& out, std::size_t row, std::string_view text, TextSize size,
                  TileColors colors) {
  draw_text(out, Graphics::TileBlock, row, centred_column(text, size), text, size, colors);
}

// ---------------------------------------------------------------------------------------------
// The palette: one 16-colour table for the whole disc.

enum ColorIndex : std::uint8_t {
  kNavy = 0,       // background
  kWhite = 1,      // lyrics not yet sung
  kHighlight = 3,  // lyrics sung: kWhite ^ kHighlightXor
  kBorder = 4,
  kOrange = 5,  // titles
  kSky = 6,     // small print
  kViolet = 7,  // ornaments
};
// Exclusive-or with this turns kWhite into kHighlight and back.
constexpr std::uint8_t kHighlightXor = kWhite ^ kHighlight;

constexpr std::array<Color, 16> kPalette{{
    {1, 1, 5},     // 0 navy
    {15, 15, 15},  // 1 white
    {2, 3, 9},     // 2 (unused: kNavy ^ kHighlightXor)
    {15, 13, 2},   // 3 gold highlight
    {4, 1, 7},     // 4 border purple
    {15, 8, 2},    // 5 orange
    {9, 12, 15},   // 6 sky
    {7, 3, 12},    // 7 violet
    {3, 12, 14},   // 8 cyan
    {4, 13, 6},    // 9 green
    {14, 4, 9},    // 10 pink
    {12, 12, 12},  // 11 light grey
    {8, 8, 8},     // 12 grey
    {4, 4, 4},     // 13 dark grey
    {10, 6, 2},    // 14 brown
    {0, 0, 0},     // 15 black
}};

void load_palette(PackWriter& out) {
  std::array<Color, 8> low{};
  std::array<Color, 8> high{};
  std::copy_n(kPalette.begin(), 8, low.begin());
  std::copy_n(kPalette.begin() + 8, 8, high.begin());
  out.graphics(Graphics::LoadColorTableLow, color_table_data(low));
  out.graphics(Graphics::LoadColorTableHigh, color_table_data(high));
}

// Discs send a clearing preset several times in case a player misses one.
constexpr std::size_t kPresetRepeats = 2;

void clear_screen(PackWriter& out, std::uint8_t color) {
  for (std::size_t i = 0; i < kPresetRepeats; ++i) {
    out.graphics(Graphics::MemoryPreset, preset_data(color));
  }
}

// A horizontal ornament across the visible screen: violet diamonds on navy.
void draw_ornament(PackWriter& out, std::size_t row) {
  constexpr TilePattern kDiamond{0x00, 0x00, 0x00, 0x0C, 0x1E, 0x3F,
                                 0x3F, 0x1E, 0x0C, 0x00, 0x00, 0x00};
  for (std::size_t column = kFirstVisibleColumn; column < kFirstVisibleColumn + kVisibleColumns;
       ++column) {
    out.graphics(Graphics::TileBlock, tile_data({kNavy, kViolet}, row, column, kDiamond));
  }
}

// ---------------------------------------------------------------------------------------------
// Karaoke lines

struct LyricLine {
  std::size_t row;  // top tile row of the large text
  std::string_view text;
};

constexpr std::size_t kWordPause = 120;  // packs between two words lighting up
constexpr std::size_t kLineHold = 300;   // packs a finished screen stays

void draw_lyrics(PackWriter& out, const LyricLine& line) {
  draw_centred(out, line.row, line.text, TextSize::Large, {kNavy, kWhite});
}

// Lights the words of `line` one by one: an exclusive-or block over each glyph turns its white
// pixels gold and leaves the background alone.
void sing(PackWriter& out, const LyricLine& line) {
  const std::size_t first_column = centred_column(line.text, TextSize::Large);
  std::size_t word_start = 0;
  while (word_start < line.text.size()) {
    std::size_t word_end = line.text.find(' ', word_start);
    if (word_end == std::string_view::npos) {
      word_end = line.text.size();
    }
    const std::string_view word = line.text.substr(word_start, word_end - word_start);
    draw_text(out, Graphics::TileBlockXor, line.row, first_column + 2 * word_start, word,
              TextSize::Large, {0, kHighlightXor});
    out.pause(kWordPause);
    word_start = word_end + 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Scenes

constexpr std::size_t kLeadIn = 30;
constexpr std::size_t kTitleHold = 600;

void scene_title(PackWriter& out) {
  out.pause(kLeadIn);
  load_palette(out);
  clear_screen(out, kNavy);
  out.graphics(Graphics::BorderPreset, preset_data(kBorder));
  draw_ornament(out, 2);
  draw_centred(out, 4, "TILEGRAB", TextSize::Large, {kNavy, kOrange});
  draw_centred(out, 8, "A KARAOKE SAMPLE DISC", TextSize::Small, {kNavy, kSky});
  draw_centred(out, 10, "CD+G AND CD+EG IN 24-BYTE PACKS", TextSize::Small, {kNavy, kWhite});
  draw_ornament(out, 13);
  out.pause(kTitleHold);
}

constexpr LyricLine kVerseFirst{6, "PIXELS IN A ROW,"};
constexpr LyricLine kVerseSecond{10, "TILES THAT GLOW"};

void scene_verse(PackWriter& out) {
  clear_screen(out, kNavy);
  draw_centred(out, 2, "VERSE ONE", TextSize::Small, {kNavy, kSky});
  draw_lyrics(out, kVerseFirst);
  draw_lyrics(out, kVerseSecond);
  out.pause(kLineHold);
  sing(out, kVerseFirst);
  sing(out, kVerseSecond);
  out.pause(kLineHold);
}

// Rolls everything up by `tile_rows` rows, one pixel per step: the fine offset runs from 1 to 11,
// then a whole-tile scroll with offset 0 completes the row. The row that comes in at the bottom
// is filled with the background.
constexpr std::size_t kScrollStepPause = 3;

void roll_up(PackWriter& out, std::size_t tile_rows) {
  for (std::size_t row = 0; row < tile_rows; ++row) {
    for (std::uint8_t offset = 1; offset <= kMaxOffsetY; ++offset) {
      out.graphics(Graphics::ScrollPreset,
                   scroll_data(kNavy, ScrollCommand::None, 0, ScrollCommand::None, offset));
      out.pause(kScrollStepPause);
    }
    out.graphics(Graphics::ScrollPreset,
                 scroll_data(kNavy, ScrollCommand::None, 0, ScrollCommand::LeftOrUp, 0));
    out.pause(kScrollStepPause);
  }
}

// Slides the picture sideways by `tile_columns` and back. The copying scroll wraps: what leaves
// one edge comes back at the other.
void slide_left_and_back(PackWriter& out, std::size_t tile_columns) {
  for (std::size_t column = 0; column < tile_columns; ++column) {
    for (std::uint8_t offset = 1; offset <= kMaxOffsetX; ++offset) {
      out.graphics(Graphics::ScrollCopy,
                   scroll_data(0, ScrollCommand::None, offset, ScrollCommand::None, 0));
      out.pause(kScrollStepPause);
    }
    out.graphics(Graphics::ScrollCopy,
                 scroll_data(0, ScrollCommand::LeftOrUp, 0, ScrollCommand::None, 0));
    out.pause(kScrollStepPause);
  }
  for (std::size_t column = 0; column < tile_columns; ++column) {
    out.graphics(Graphics::ScrollCopy,
                 scroll_data(0, ScrollCommand::RightOrDown, kMaxOffsetX, ScrollCommand::None, 0));
    out.pause(kScrollStepPause);
    for (std::uint8_t offset = kMaxOffsetX; offset-- > 0;) {
      out.graphics(Graphics::ScrollCopy,
                   scroll_data(0, ScrollCommand::None, offset, ScrollCommand::None, 0));
      out.pause(kScrollStepPause);
    }
  }
}

constexpr std::size_t kRollRows = 4;
constexpr LyricLine kVerseThird{10, "LINE BY LINE WE GO"};
constexpr std::size_t kSlideColumns = 4;

void scene_roll_and_slide(PackWriter& out) {
  roll_up(out, kRollRows);
  draw_lyrics(out, kVerseThird);
  out.pause(kLineHold);
  sing(out, kVerseThird);
  out.pause(kLineHold);
  slide_left_and_back(out, kSlideColumns);
  out.pause(kLineHold);
}

// The extended page. In 256-colour display the primary plane gives the low four bits of each
// pixel's colour index and the secondary plane the high four: the text is drawn on the primary
// plane, and the secondary plane holds one value per tile row, so index 16 * s + 0 is a gradient
// of background colours from top to bottom while the text colours stay the same on every row.
constexpr std::size_t kTableEntries = 256;
constexpr std::size_t kColorsPerLoad = 8;
constexpr std::size_t kLowBitsPerLoad = 16;
constexpr std::size_t kPlaneColors = 16;

// 6-bit colour of entry `index`: primary part p, secondary part s.
Color color_256(std::size_t index) {
  const std::size_t p = index % kPlaneColors;
  const std::size_t s = index / kPlaneColors;
  if (p != kNavy) {
    const Color& c = kPalette[p];
    const auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>(v << 2 | v >> 2); };
    return {widen(c.red), widen(c.green), widen(c.blue)};
  }
  // Navy at the top to a deep magenta at the bottom, in steps finer than 4 bits can hold.
  constexpr Color kTop{4, 4, 22};
  constexpr Color kBottom{44, 6, 30};
  const auto mix = [s](std::uint8_t top, std::uint8_t bottom) {
    return static_cast<std::uint8_t>((top * (kPlaneColors - 1 - s) + bottom * s) /
                                     (kPlaneColors - 1));
  };
  return {mix(kTop.red, kBottom.red), mix(kTop.green, kBottom.green), mix(kTop.blue, kBottom.blue)};
}

// Loads the 256-colour table: the upper four bits of each component in 32 loads of eight colours,
// then the lower two bits in 16 loads of sixteen entries.
void load_table_256(PackWriter& out) {
  constexpr std::uint8_t kLowBits = 0x03;
  for (std::size_t block = 0; block < kTableEntries / kColorsPerLoad; ++block) {
    std::array<Color, kColorsPerLoad> colors{};
    for (std::size_t i = 0; i < kColorsPerLoad; ++i) {
      const Color c = color_256(block * kColorsPerLoad + i);
      colors[i] = {static_cast<std::uint8_t>(c.red >> 2), static_cast<std::uint8_t>(c.green >> 2),
                   static_cast<std::uint8_t>(c.blue >> 2)};
    }
    out.extended(static_cast<std::uint8_t>(
                     static_cast<std::uint8_t>(Extended::LoadColorTable256First) + block),
                 color_table_data(colors));
  }
  for (std::size_t group = 0; group < kTableEntries / kLowBitsPerLoad; ++group) {
    PackData data{};
    for (std::size_t i = 0; i < kLowBitsPerLoad; ++i) {
      const Color c = color_256(group * kLowBitsPerLoad + i);
      data[i] = static_cast<std::uint8_t>(((c.red & kLowBits) << 4) | ((c.green & kLowBits) << 2) |
                                          (c.blue & kLowBits));
    }
    out.extended(static_cast<std::uint8_t>(
                     static_cast<std::uint8_t>(Extended::LoadColorLowBitsFirst) + group),
                 data);
  }
}

constexpr LyricLine kExtendedTitle{3, "CD+EG"};
constexpr LyricLine kExtendedLine{8, "256 COLOURS"};
constexpr std::size_t kFinalHold = 2 * kPacksPerSecond;

void scene_extended(PackWriter& out) {
  // Without the extended packs (a plain CD+G player) this is a new page of text on navy.
  out.extended(Extended::MemoryControl, memory_control_data(kWriteNone, kDisplayColor256));
  load_table_256(out);
  out.extended(Extended::MemoryControl, memory_control_data(kWriteBoth, kDisplayColor256));
  clear_screen(out, kNavy);
  draw_centred(out, kExtendedTitle.row, kExtendedTitle.text, TextSize::Large, {kNavy, kOrange});
  draw_lyrics(out, kExtendedLine);
  draw_centred(out, 12, "EXTENDED GRAPHICS: TWO PLANES", TextSize::Small, {kNavy, kSky});
  // The gradient: secondary plane value s = row - 1 on every visible tile row.
  for (std::size_t row = kFirstVisibleRow + 1; row <= kLastVisibleRow; ++row) {
    for (std::size_t column = kFirstVisibleColumn; column < kFirstVisibleColumn + kVisibleColumns;
         ++column) {
      out.extended(Extended::TileBlock,
                   tile_data({0, static_cast<std::uint8_t>(row - kFirstVisibleRow)}, row, column,
                             kSolidTile));
    }
  }
  out.pause(kLineHold);
  sing(out, kExtendedLine);
  out.pause(kFinalHold);
}

// Discs end on a cleared screen, which also closes the last hold before the end of the file.
constexpr std::size_t kLeadOut = 30;

void scene_end(PackWriter& out) {
  clear_screen(out, kNavy);
  out.pause(kLeadOut);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_demo_cdg OUTPUT.cdg\n";
    return 2;
  }
  static_assert(kLastVisibleRow < kTileRows &&
                kFirstVisibleColumn + kVisibleColumns < kTileColumns);

  PackWriter out;
  scene_title(out);
  scene_verse(out);
  scene_roll_and_slide(out);
  scene_extended(out);
  scene_end(out);
  out.pad_to_packet();

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.bytes().data()),
             static_cast<std::streamsize>(out.bytes().size()));
  file.close();
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
