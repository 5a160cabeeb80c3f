// snapshot_png_test.cpp - the snapshot's PNG files, read back with libpng and zlib
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decoder/apply_pack.hpp"
#include "render/reference_renderer.hpp"
#include "support/corpus.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// Runs the program for one screen of a .cdg file and checks the PNG it writes in two independent
// ways: the raw chunks and inflated scanlines, and the pixels libpng reads back. The expected
// pixels come from decoding the same packs in this process and drawing them with the reference
// renderer, so a test needs only the file, the pack count and the mode. Most inputs go through
// expect_snapshot, which ties these steps together. The others compare with a constant screen, or
// compare two outputs of the program with each other.
constexpr std::size_t kFrameBytesExpected = 312 * 216 * 3;
// One filter type byte and 312 pixels of three bytes: 1 + 936 = 937.
constexpr std::size_t kScanline = 937;
constexpr std::size_t kInflatedBytes = 216 * kScanline;  // 202392

// Held as whole chunks, length field and CRC included, so the layout check can compare them byte
// for byte. The 25 bytes here and the 12 of kEndChunk are the same numbers that its file size sum
// uses.
const std::vector<std::uint8_t> kHeaderChunk{0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
                                             0x00, 0x01, 0x38, 0x00, 0x00, 0x00, 0xD8, 0x08, 0x02,
                                             0x00, 0x00, 0x00, 0xF0, 0x2E, 0x68, 0x0B};
const std::vector<std::uint8_t> kEndChunk{0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
                                          0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Checks the file layout and returns the IDAT payload's length.
std::size_t expect_png_layout(const std::string& path) {
  const std::vector<std::uint8_t> file = read_file(path);
  const std::vector<PngChunk> chunks = png_chunks(file);
  EXPECT_EQ(chunks.size(), 3U);
  // EXPECT_EQ lets the function go on, and the chunks are indexed below, so a wrong count has to
  // leave here. ASSERT_EQ cannot be used in a function that returns a value.
  if (chunks.size() != 3) {
    return 0;
  }
  EXPECT_EQ(chunks[0].bytes, kHeaderChunk);
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].bytes, kEndChunk);
  // A chunk's bytes include 4 of length, 4 of type and 4 of CRC around the payload, which is why
  // the payload starts at offset 8 below.
  const std::size_t payload = chunks[1].bytes.size() - 12;
  // Signature, header chunk, IDAT and end chunk must add up to the whole file, so stray bytes
  // between or after the chunks are noticed.
  EXPECT_EQ(file.size(), 8 + 25 + (12 + payload) + 12);

  std::vector<std::uint8_t> inflated(kInflatedBytes + 1);  // one spare byte shows a long stream
  // uncompress reads this as the room available and overwrites it with the length it produced.
  uLongf inflated_size = inflated.size();
  EXPECT_EQ(uncompress(inflated.data(), &inflated_size, chunks[1].bytes.data() + 8, payload), Z_OK);
  EXPECT_EQ(inflated_size, kInflatedBytes);
  // Type 4 is Paeth, expected on the first row too. The buffer starts as zeros, so rows that were
  // never inflated fail here instead of passing by chance.
  for (std::size_t row = 0; row < 216; ++row) {
    EXPECT_EQ(inflated[row * kScanline], 4) << "filter type of row " << row;
  }
  return payload;
}

void expect_png_pixels(const std::string& path, const std::vector<std::uint8_t>& expected) {
  const DecodedPng png = read_png(path);
  EXPECT_EQ(png.width, 312U);
  EXPECT_EQ(png.height, 216U);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.color_type, 2);
  EXPECT_EQ(png.interlace_type, 0);
  // Fatal, because std::mismatch below walks as many bytes of `expected` as the image has.
  // `expected` must hold at least 312 * 216 * 3 = 202176 bytes.
  ASSERT_EQ(png.pixels.size(), kFrameBytesExpected);
  // The reported offset counts pixel bytes without filter bytes: 936 is the red byte of the first
  // pixel in the second row.
  const auto mismatch = std::mismatch(png.pixels.begin(), png.pixels.end(), expected.begin());
  EXPECT_TRUE(mismatch.first == png.pixels.end())
      << "first difference at byte " << (mismatch.first - png.pixels.begin());
}

// What the screen shows after the first `count` packs, decoded through the library's dispatch
// and drawn by the plain reference renderer.
std::vector<std::uint8_t> expected_frame(const std::vector<std::uint8_t>& packs, std::size_t count,
                                         DecodeMode mode) {
  const auto state = std::make_unique<DisplayState>();
  // Decoding starts from a new state on each call, and a count of 0 leaves the loop unentered,
  // which gives the initial screen.
  for (std::size_t index = 0; index < count; ++index) {
    (void)apply_pack(*state, pack_at(packs, index), mode);
  }
  return reference_render(*state, mode);
}

DecodeMode decode_mode(const std::string& name) {
  return name == "cdeg" ? DecodeMode::cdeg : DecodeMode::cdg;
}

// Runs the snapshot and checks the exit, the layout and the pixels; returns the IDAT length.
std::size_t expect_snapshot(const std::string& cdg, const std::vector<std::uint8_t>& packs,
                            std::size_t count, const std::string& mode, const TempDir& dir) {
  const std::string out = dir.file("out.png");
  // The output name is the same for each call with one `dir`, so a later snapshot replaces the
  // earlier file; it must be checked before the next run.
  const RunResult result = run_tilegrab({cdg, out, std::to_string(count), mode});
  EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_EQ(result.stderr_text, "");
  const std::size_t payload = expect_png_layout(out);
  expect_png_pixels(out, expected_frame(packs, count, decode_mode(mode)));
  return payload;
}

TEST(SnapshotPng, InitialScreenIsEightEverywhereInBothModes) {
  const TempDir dir;
  const std::string cdg = dir.file("f.cdg");
  // The presets are there to be ignored: at a count of 0 none of them may reach the screen. The
  // expected bytes are a plain constant, so this test does not lean on the reference renderer.
  write_file(cdg, PackStream().add_repeated(memory_preset(3), 4).bytes());
  for (const std::string mode : {"cdg", "cdeg"}) {
    const std::string out = dir.file("out.png");
    const RunResult result = run_tilegrab({cdg, out, "0", mode});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    expect_png_layout(out);
    expect_png_pixels(out, std::vector<std::uint8_t>(kFrameBytesExpected, 8));
  }
}

EightColors random_colors(std::mt19937& random) {
  EightColors colors;
  for (Rgb& color : colors) {
    // Channels stay within 0 to 15. Braces fix the order of the three draws, so one seed gives the
    // same colours with any compiler.
    color = Rgb{static_cast<std::uint8_t>(random() % 16), static_cast<std::uint8_t>(random() % 16),
                static_cast<std::uint8_t>(random() % 16)};
  }
  return colors;
}

// Every memory tile painted with a random pattern and then three random XOR patterns, so its
// pixels take many colours: a frame that compresses badly.
void paint_every_tile(PackStream& stream, std::mt19937& random, bool extended) {
  // Both halves of the table are loaded, since the tiles below pick from all 16 colour indices.
  stream.add(load_color_table_low(random_colors(random)));
  stream.add(load_color_table_high(random_colors(random)));
  // 18 rows of 50 columns are 900 tiles, and four layers make 3600 tile packs. Layer 0 is drawn
  // with the XOR flag off, so it does not depend on what the tile held before.
  for (std::uint8_t row = 0; row < 18; ++row) {
    for (std::uint8_t column = 0; column < 50; ++column) {
      for (int layer = 0; layer < 4; ++layer) {
        TileBlockFields fields;
        fields.color0 = static_cast<std::uint8_t>(random() % 16);
        fields.color1 = static_cast<std::uint8_t>(random() % 16);
        fields.row = row;
        fields.column = column;
        for (std::uint8_t& bits : fields.pattern) {
          // Six bits, one for each pixel across a tile row.
          bits = static_cast<std::uint8_t>(random() % 64);
        }
        stream.add(extended ? extended_tile_block(fields, layer > 0)
                            : tile_block(fields, layer > 0));
      }
    }
  }
}

PackStream busy_stream(const std::string& mode, std::mt19937& random) {
  PackStream stream;
  if (mode == "cdg") {
    paint_every_tile(stream, random, false);
    stream.add(scroll_preset(ScrollFields{0, 0, 3, 0, 7}));
    return stream.pad_to_packet();
  }
  // Both planes painted and scrolled differently, then shown mixed and in 256 colours.
  stream.add(memory_control(1, 3));
  paint_every_tile(stream, random, false);
  stream.add(scroll_preset(ScrollFields{0, 0, 2, 0, 5}));
  stream.add(memory_control(2, 3));
  paint_every_tile(stream, random, true);
  stream.add(scroll_preset(ScrollFields{0, 0, 4, 0, 9}));
  // Left unpadded, unlike the cdg stream: the caller appends more packs and pads after them.
  return stream;
}

TEST(SnapshotPng, BusyFrameStaysOneIdatAndMatchesTheReference) {
  // One generator serves both modes, so the cdeg stream depends on how many numbers the cdg stream
  // drew before it.
  std::mt19937 random(99);
  const TempDir dir;
  const std::string cdg = dir.file("busy.cdg");
  for (const std::string mode : {"cdg", "cdeg"}) {
    PackStream stream = busy_stream(mode, random);
    // Taken before the 256-colour packs are added, so that the same file can also be snapshot
    // while the planes are still shown mixed.
    const std::size_t mixed_end = stream.pack_count();
    if (mode == "cdeg") {
      // The table loads in 256-colour mode and takes effect at the next switch to it.
      stream.add(memory_control(3, 0));
      // 32 blocks of 8 colours fill the 256 entries.
      for (std::uint8_t block = 0; block < 32; ++block) {
        stream.add(load_color_table_256(block, random_colors(random)));
      }
      stream.add(memory_control(3, 0));
    }
    stream.pad_to_packet();
    write_file(cdg, stream.bytes());
    // Far more than the writer's 8192-byte buffer, still in one IDAT.
    EXPECT_GT(expect_snapshot(cdg, stream.bytes(), stream.pack_count(), mode, dir), 60000U) << mode;
    if (mode == "cdeg") {
      // The file goes on past this count, so the picture also shows that later packs are left out.
      // Only the checks matter here, not the IDAT length.
      expect_snapshot(cdg, stream.bytes(), mixed_end, mode, dir);
    }
  }
}

TEST(SnapshotPng, CorpusFilesAtTheirLastPack) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  const TempDir dir;
  for (const std::string& cdg : corpus_files()) {
    const std::vector<std::uint8_t> packs = read_file(cdg);
    for (const std::string mode : {"cdg", "cdeg"}) {
      SCOPED_TRACE(cdg + " " + mode);
      expect_snapshot(cdg, packs, pack_count(packs), mode, dir);
    }
  }
}

// This rip keeps the P and Q subcode bits (7 and 6) in the instruction bytes of hundreds of
// packs. Its snapshots, held frames and histogram must be those of a copy with the bits cleared.
TEST(SnapshotPng, RipWithPAndQBitsDrawsLikeItsClearedCopy) {
  const std::string rip = corpus_dir() + "/cdg2mp4-rb23-02-could-this-be-magic.cdg";
  TILEGRAB_SKIP_WITHOUT_CORPUS_PART(file_exists(rip), rip);
  constexpr std::uint8_t kPAndQBits = 0xC0;
  std::vector<std::uint8_t> cleared = read_file(rip);
  std::size_t marked_packs = 0;
  for (std::size_t pack = 0; pack < pack_count(cleared); ++pack) {
    std::uint8_t* const bytes = cleared.data() + pack * kPackBytes;
    // Counted before the bits are cleared, and once per pack even when both bytes carry them. A
    // first byte of 0x49 counts as marked and becomes 0x09; the pack's other bytes stay as they
    // are.
    marked_packs += ((bytes[0] | bytes[1]) & kPAndQBits) != 0 ? 1 : 0;
    bytes[0] &= ~kPAndQBits;
    bytes[1] &= ~kPAndQBits;
  }
  // Without marked packs the two files would be equal and the comparisons below would prove
  // nothing.
  ASSERT_GT(marked_packs, 100U) << "the rip no longer keeps its P and Q bits";
  const TempDir dir;
  write_file(dir.file("cleared.cdg"), cleared);
  const std::size_t count = pack_count(cleared);
  for (const std::string mode : {"cdg", "cdeg"}) {
    for (const std::size_t packs : {std::size_t{9000}, std::size_t{20000}, count / 3, count}) {
      SCOPED_TRACE(mode + " at " + std::to_string(packs));
      const std::string number = std::to_string(packs);
      ASSERT_EQ(run_tilegrab({rip, dir.file("rip.png"), number, mode}).exit_status, 0);
      ASSERT_EQ(run_tilegrab({dir.file("cleared.cdg"), dir.file("cleared.png"), number, mode})
                    .exit_status,
                0);
      // Whole files are compared, so the compressed streams must agree as well as the pixels.
      EXPECT_TRUE(read_file(dir.file("rip.png")) == read_file(dir.file("cleared.png")));
    }
    const RunResult rip_histogram = run_tilegrab({rip, "--hold-histogram", mode});
    EXPECT_EQ(rip_histogram.exit_status, 0);
    // The histogram is read from stderr, where a snapshot run is expected to print nothing.
    EXPECT_EQ(rip_histogram.stderr_text,
              run_tilegrab({dir.file("cleared.cdg"), "--hold-histogram", mode}).stderr_text);
  }
}

TEST(SnapshotPng, BundledSampleAtSeveralPacks) {
  const std::string cdg = demo_sample_path();
  if (!file_exists(cdg)) {
    GTEST_SKIP() << "no bundled sample at " << cdg;
  }
  const std::vector<std::uint8_t> packs = read_file(cdg);
  const TempDir dir;
  const std::size_t count = pack_count(packs);
  // The start, two points on the way and the end; the first is spelled as std::size_t because the
  // list's elements must share one type.
  for (const std::size_t packs_decoded : {std::size_t{0}, count / 4, count / 2, count}) {
    for (const std::string mode : {"cdg", "cdeg"}) {
      SCOPED_TRACE(std::to_string(packs_decoded) + " " + mode);
      expect_snapshot(cdg, packs, packs_decoded, mode, dir);
    }
  }
}

}  // namespace
}  // namespace tilegrab::testing
