// held_frames_test.cpp - --held-frames and --hold-histogram on the built binary
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// Runs the program on small generated pack streams and compares its exit status, its stderr text
// and the files it leaves. run_in writes a stream into a temporary folder and starts the program
// there; files_in then lists what the run added. The expected numbers follow from counting packs
// from 0: a pack that counts as a change ends the current hold, belongs to no hold itself, and the
// next hold starts at the pack after it. Held frames leave out the hold that the end of the stream
// cuts off, while the histogram counts it.
constexpr int kOk = 0;
constexpr int kFailed = 101;
// A relative name, which works because the program runs inside the temporary folder; files_in
// leaves the input out by this same name.
constexpr const char* kInput = "in.cdg";

// Colour 0 of the table differs between these, so the screen shows which one was loaded last.
const EightColors kRedFirst{{{15, 0, 0},
                             {0, 15, 0},
                             {0, 0, 15},
                             {15, 15, 0},
                             {0, 15, 15},
                             {15, 0, 15},
                             {15, 15, 15},
                             {7, 7, 7}}};
// The red-first table with entries 0 and 2 swapped, so a screen drawn wholly in colour 0 turns
// from red to blue when it is loaded.
const EightColors kBlueFirst{{{0, 0, 15},
                              {0, 15, 0},
                              {15, 0, 0},
                              {15, 15, 0},
                              {0, 15, 15},
                              {15, 0, 15},
                              {15, 15, 15},
                              {7, 7, 7}}};

// Every pixel of a frame in one colour, each 4-bit component c shown as c * 16 + 8.
std::vector<std::uint8_t> flat_frame(const Rgb& color) {
  std::vector<std::uint8_t> pixels;
  // One frame is 312 * 216 = 67392 pixels of three bytes, in the order red, green, blue.
  for (std::size_t pixel = 0; pixel < 312 * 216; ++pixel) {
    // The sums are of type int, and a braced list of bytes does not accept them without the casts.
    // Component 15 becomes 248 and component 0 becomes 8, so black is not stored as zero.
    pixels.insert(pixels.end(), {static_cast<std::uint8_t>(color.red * 16 + 8),
                                 static_cast<std::uint8_t>(color.green * 16 + 8),
                                 static_cast<std::uint8_t>(color.blue * 16 + 8)});
  }
  return pixels;
}

// Twelve packs whose only changes are colour-table loads at packs 2 and 6: holds of 2 packs from
// pack 0, 3 packs from pack 3 and 5 packs from pack 7 (the final hold).
PackStream worked_sequence() {
  PackStream stream;
  stream.add_repeated(empty_pack(), 2).add(load_color_table_low(kRedFirst));
  stream.add_repeated(empty_pack(), 3).add(load_color_table_low(kBlueFirst));
  return stream.add_repeated(empty_pack(), 5);
}

// Four distinct screens once the table is loaded at pack 0: memory presets of colours 1 to 3.
PackStream with_table() {
  PackStream stream;
  // This load takes pack 0 and ends a hold of no packs there. A preset added next is pack 1, so
  // the hold it starts is named by pack 2.
  stream.add(load_color_table_low(kRedFirst));
  return stream;
}

// One run of --held-frames and what it must leave behind. The threshold is text because it is
// passed as a command-line argument, and the names in written must be sorted, as files_in returns
// them.
struct HeldFramesCase {
  const char* name;
  PackStream stream;
  std::string min_held_packs;
  std::string expected_stderr;
  std::vector<std::string> written;  // every file in the folder afterwards, besides the input
};

std::vector<std::string> files_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename() != kInput) {
      names.push_back(entry.path().filename().string());
    }
  }
  // A directory iterator gives entries in no specified order, so they are sorted before being
  // compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Replaces the input file at each call, so one folder can serve several runs; frames from earlier
// runs stay in it.
RunResult run_in(const TempDir& dir, const PackStream& stream,
                 const std::vector<std::string>& arguments) {
  write_file(dir.file(kInput), stream.bytes());
  std::vector<std::string> full{kInput};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return run_tilegrab(full, dir.path());
}

TEST(HeldFrames, LinesAndFilesFollowTheHolds) {
  // The threshold is inclusive: 3 packs at threshold 3 is written. A skip compares with the last
  // frame written, not with the hold just before: in the repeated-screen case the preset of colour
  // 1 at pack 1 is held over packs 2 to 5 and written, colour 2 is held for 1 pack, too short, and
  // colour 1 again from pack 9 matches the frame of pack 2. In the extended case the memory
  // control at pack 4 counts as a held pack, so packs 2 to 7 make 6.
  const std::vector<HeldFramesCase> cases{
      {"worked sequence",
       worked_sequence(),
       "3",
       "\"out_0000003.png\" (held for 3 packs)\n",
       {"out_0000003.png"}},
      {"a threshold the long hold just misses", worked_sequence(), "4", "", {}},
      {"the final hold is never written", worked_sequence(), "5", "", {}},
      {"threshold 0: every hold ended by a change, the first one at once",
       worked_sequence(),
       "0",
       "\"out_0000000.png\" (held for 2 packs)\n"
       "\"out_0000003.png\" (held for 3 packs)\n",
       {"out_0000000.png", "out_0000003.png"}},
      {"threshold 0 writes holds of no packs",
       PackStream()
           .add(load_color_table_low(kRedFirst))
           .add(load_color_table_low(kBlueFirst))
           .add_repeated(empty_pack(), 2),
       "0",
       "\"out_0000000.png\" (held for 0 packs)\n"
       "\"out_0000001.png\" (held for 0 packs)\n",
       {"out_0000000.png", "out_0000001.png"}},
      {"a screen seen again after a short other one is skipped",
       with_table()
           .add(memory_preset(1))
           .add_repeated(empty_pack(), 4)
           .add(memory_preset(2))
           .add(empty_pack())
           .add(memory_preset(1))
           .add_repeated(empty_pack(), 4)
           .add(memory_preset(3))
           .add_repeated(empty_pack(), 2),
       "3",
       "\"out_0000002.png\" (held for 4 packs)\n"
       "skipped 9 (held for 4 packs but same as prev)\n",
       {"out_0000002.png"}},
      {"a change that keeps the picture splits the hold, the second part is skipped",
       with_table()
           .add(memory_preset(1))
           .add_repeated(empty_pack(), 4)
           .add(memory_preset(1))
           .add_repeated(empty_pack(), 4)
           .add(memory_preset(2))
           .add_repeated(empty_pack(), 4),
       "4",
       "\"out_0000002.png\" (held for 4 packs)\n"
       "skipped 7 (held for 4 packs but same as prev)\n",
       {"out_0000002.png"}},
      {"extended packs end no hold in mode cdg",
       with_table()
           .add(memory_preset(1))
           .add_repeated(empty_pack(), 2)
           .add(memory_control(3, 3))
           .add_repeated(empty_pack(), 3)
           .add(memory_preset(2))
           .add_repeated(empty_pack(), 3),
       "4",
       "\"out_0000002.png\" (held for 6 packs)\n",
       {"out_0000002.png"}},
      {"an empty file", PackStream(), "0", "", {}},
  };
  for (const HeldFramesCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A new folder for each case, since a frame left by an earlier one would show up in files_in.
    const TempDir dir;
    const RunResult result =
        run_in(dir, test.stream, {"out", "--held-frames", test.min_held_packs});
    EXPECT_EQ(result.exit_status, kOk) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, test.expected_stderr);
    EXPECT_EQ(result.stdout_text, "");
    EXPECT_EQ(files_in(dir), test.written);
  }
}

TEST(HeldFrames, TheFrameIsTheScreenAsTheHoldBegan) {
  const TempDir dir;
  // Threshold 0 is needed to get the 2-pack hold from pack 0 as well as the one from pack 3.
  const RunResult result = run_in(dir, worked_sequence(), {"out", "--held-frames", "0"});
  ASSERT_EQ(result.exit_status, kOk) << result.stderr_text;
  // The hold from pack 0 shows the initial screen; the one from pack 3 the table of pack 2, not
  // the one that pack 6 loads as it ends the hold.
  const DecodedPng initial = read_png(dir.file("out_0000000.png"));
  EXPECT_EQ(initial.pixels, flat_frame(Rgb{0, 0, 0}));
  const DecodedPng held = read_png(dir.file("out_0000003.png"));
  EXPECT_EQ(held.width, 312u);
  EXPECT_EQ(held.height, 216u);
  // Red, stored as 248, 8, 8. A frame taken after the change at pack 6 would be blue, 8, 8, 248.
  EXPECT_EQ(held.pixels, flat_frame(kRedFirst[0]));
}

TEST(HeldFrames, NamesFollowOutBaseAndKeepItsBytes) {
  const TempDir dir;
  // The folder must exist for "frames/../it's" too: the path keeps its "..", and the system
  // resolves it through this folder.
  std::filesystem::create_directory(dir.file("frames"));
  // These bytes are not valid UTF-8, which is accepted in the folder part of a base.
  const std::string odd_folder = "d\xff\xfe";
  std::filesystem::create_directory(dir.file(odd_folder));
  struct NameCase {
    std::string out_base;
    std::string line;
    std::string written;
  };
  // The printed line escapes what the file name holds raw: the quote in it's appears as \' and the
  // byte ff as \xff, while the file on disk keeps the original bytes. The cases share one folder,
  // so their file names must differ.
  const std::vector<NameCase> cases{
      {"frames/", "\"frames_0000003.png\" (held for 3 packs)\n", "frames_0000003.png"},
      {"./frames/./song", "\"./frames/song_0000003.png\" (held for 3 packs)\n",
       "frames/song_0000003.png"},
      {"frames/../it's", "\"frames/../it\\'s_0000003.png\" (held for 3 packs)\n",
       "it's_0000003.png"},
      {odd_folder + "/song", "\"d\\xff\\xfe/song_0000003.png\" (held for 3 packs)\n",
       odd_folder + "/song_0000003.png"},
  };
  for (const NameCase& test : cases) {
    SCOPED_TRACE(test.out_base);
    const RunResult result = run_in(dir, worked_sequence(), {test.out_base, "--held-frames", "3"});
    EXPECT_EQ(result.exit_status, kOk) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, test.line);
    EXPECT_TRUE(file_exists(dir.file(test.written)));
  }
  // A trailing slash does not mean "inside this folder": "frames/" names a file beside the
  // existing folder.
  EXPECT_FALSE(file_exists(dir.file("frames/frames_0000003.png")));
}

TEST(HeldFrames, AnUnusableOutBaseFailsOnlyWhenAFrameIsDue) {
  struct BaseCase {
    std::string out_base;
    std::string message;
  };
  // The messages are spelled out here, so a change of wording shows up in this test. The last base
  // has a usable file name but fails the encoding check.
  const std::vector<BaseCase> cases{
      {"", "base file name should be a file name"},
      {".", "base file name should be a file name"},
      {"..", "base file name should be a file name"},
      {"/", "base file name should be a file name"},
      {"frames/..", "base file name should be a file name"},
      {"song\xff", "base file name should be valid utf"},
  };
  for (const BaseCase& test : cases) {
    SCOPED_TRACE(test.out_base);
    const TempDir dir;
    // A threshold that no hold ended by a change reaches: the base is never looked at.
    const RunResult unused = run_in(dir, worked_sequence(), {test.out_base, "--held-frames", "4"});
    EXPECT_EQ(unused.exit_status, kOk);
    EXPECT_EQ(unused.stderr_text, "");
    // At threshold 3 the hold from pack 3 is due, so the same base that passed unnoticed above now
    // fails the run.
    const RunResult due = run_in(dir, worked_sequence(), {test.out_base, "--held-frames", "3"});
    EXPECT_EQ(due.exit_status, kFailed);
    EXPECT_EQ(message_line(due.stderr_text), test.message);
    // Covers both runs, as they share the folder: the failed one must not leave even an empty
    // file.
    EXPECT_EQ(files_in(dir), std::vector<std::string>{});
  }
}

TEST(HoldHistogram, PrintsTheCountsOfEachLength) {
  // Holds of 2, 3 and 3 packs between changes, and two holds of none.
  PackStream stream;
  // Twelve packs, with presets at packs 2, 6, 10 and 11. Repeating colour 1 keeps the picture but
  // still ends a hold. The two empty holds are the one between packs 10 and 11 and the final one
  // after pack 11.
  stream.add_repeated(empty_pack(), 2).add(memory_preset(1));
  stream.add_repeated(empty_pack(), 3).add(memory_preset(1));
  stream.add_repeated(empty_pack(), 3).add(memory_preset(1)).add(memory_preset(1));
  const TempDir dir;
  const RunResult result = run_in(dir, stream, {"--hold-histogram"});
  EXPECT_EQ(result.exit_status, kOk);
  EXPECT_EQ(result.stderr_text,
            "Histogram {\n"
            "    buckets: {\n"
            "        0: 2,\n"
            "        2: 1,\n"
            "        3: 2,\n"
            "    },\n"
            "}\n");
  EXPECT_EQ(result.stdout_text, "");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{});
}

TEST(HoldHistogram, ModeDecidesWhetherExtendedPacksEndHolds) {
  // The memory control switches to mode Mixed, a change in cdeg only.
  PackStream stream;
  // With no mode given, the memory control is one more held pack and the single hold is 5 + 1 + 6
  // = 12. In cdeg it ends the first hold and is counted in neither, which leaves 5 and 6.
  stream.add_repeated(empty_pack(), 5).add(memory_control(3, 3)).add_repeated(empty_pack(), 6);
  const TempDir dir;
  EXPECT_EQ(run_in(dir, stream, {"--hold-histogram"}).stderr_text,
            "Histogram {\n    buckets: {\n        12: 1,\n    },\n}\n");
  EXPECT_EQ(run_in(dir, stream, {"--hold-histogram", "cdeg"}).stderr_text,
            "Histogram {\n    buckets: {\n        5: 1,\n        6: 1,\n    },\n}\n");
  // An empty input still has its final hold, of no packs, so the histogram holds one entry and is
  // not empty.
  EXPECT_EQ(run_in(dir, PackStream(), {"--hold-histogram"}).stderr_text,
            "Histogram {\n    buckets: {\n        0: 1,\n    },\n}\n");
}

}  // namespace
}  // namespace tilegrab::testing
