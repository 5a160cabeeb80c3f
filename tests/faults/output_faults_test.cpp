// output_faults_test.cpp - output paths that cannot take a file: full disks, folders, gaps
//
// Each case ends the run with status 101 and the one message for its cause, after the progress
// lines of the frames due so far; it leaves any frame written before the failure whole and creates
// no folder. This is the one place for the faults of the output side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/os_error.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kFailed = 101;
constexpr const char* kInput = "in.cdg";
constexpr const char* kFirstHeldFrame = "out_0000001.png";
constexpr const char* kSecondHeldFrame = "out_0000005.png";
constexpr std::uint8_t kBackground = 0;
const Rgb kBackgroundColor{0, 0, 15};  // shown as (8, 8, 248)

// A table load at pack 0, then two screens held for 3 packs each (from packs 1 and 5), so with
// --held-frames 3 the frames kFirstHeldFrame and kSecondHeldFrame are written.
PackStream two_held_screens() {
  EightColors colors{};
  colors[kBackground] = kBackgroundColor;
  colors[1] = Rgb{15, 15, 0};
  PackStream stream;
  stream.add(load_color_table_low(colors));
  stream.add_repeated(empty_pack(), 3).add(memory_preset(1));
  stream.add_repeated(empty_pack(), 3).add(memory_preset(2));
  return stream.pad_to_packet();
}

std::vector<std::uint8_t> background_frame() {
  std::vector<std::uint8_t> pixels;
  for (std::size_t pixel = 0; pixel < 312 * 216; ++pixel) {
    pixels.insert(pixels.end(), {8, 8, 248});
  }
  return pixels;
}

struct OutputFaultCase {
  const char* name;
  std::vector<std::string> arguments;  // after the input path, run inside the temp folder
  std::function<void(const TempDir&)> prepare;
  std::string progress;               // standard error before the report: one line per frame due
  std::string message;                // the report's last line
  bool first_frame_kept = false;      // kFirstHeldFrame was written before the failure
  std::vector<std::string> absent{};  // paths that must not exist afterwards
};

void PrintTo(const OutputFaultCase& test, std::ostream* out) {
  *out << test.name;
}

void link_to_full_device(const TempDir& dir, const char* name) {
  ASSERT_EQ(::symlink("/dev/full", dir.file(name).c_str()), 0);
}

class OutputFaultTest : public ::testing::TestWithParam<OutputFaultCase> {};

TEST_P(OutputFaultTest, EndsWithTheMessageAndKeepsEarlierFrames) {
  const OutputFaultCase& test = GetParam();
  if (!file_exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  const TempDir dir;
  write_file(dir.file(kInput), two_held_screens().bytes());
  test.prepare(dir);
  std::vector<std::string> arguments{kInput};
  arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());

  const RunResult result = run_tilegrab(arguments, dir.path());
  EXPECT_EQ(result.exit_status, kFailed);
  const std::string report_start = test.progress + "tilegrab: failed at ";
  EXPECT_EQ(result.stderr_text.substr(0, report_start.size()), report_start) << result.stderr_text;
  EXPECT_EQ(message_line(result.stderr_text), test.message) << result.stderr_text;
  if (test.first_frame_kept) {
    EXPECT_EQ(read_png(dir.file(kFirstHeldFrame)).pixels, background_frame());
  }
  for (const std::string& path : test.absent) {
    EXPECT_FALSE(file_exists(dir.file(path))) << path;
  }
}

const std::string kNoSpace = "write png: " + os_error_text(ENOSPC);
const std::string kCannotCreate = "create output file: ";
const std::string kBothLines =
    "\"out_0000001.png\" (held for 3 packs)\n\"out_0000005.png\" (held for 3 packs)\n";

INSTANTIATE_TEST_SUITE_P(
    Destinations, OutputFaultTest,
    ::testing::Values(
        OutputFaultCase{
            "SnapshotToFullDevice", {"/dev/full", "4"}, [](const TempDir&) {}, "", kNoSpace},
        OutputFaultCase{"SecondHeldFrameToFullDevice",
                        {"out", "--held-frames", "3"},
                        [](const TempDir& dir) { link_to_full_device(dir, kSecondHeldFrame); },
                        kBothLines,
                        kNoSpace,
                        true},
        OutputFaultCase{"SnapshotIntoMissingFolder",
                        {"missing/out.png", "4"},
                        [](const TempDir&) {},
                        "",
                        kCannotCreate + os_error_text(ENOENT),
                        false,
                        {"missing"}},
        OutputFaultCase{"HeldFramesIntoMissingFolder",
                        {"missing/out", "--held-frames", "3"},
                        [](const TempDir&) {},
                        "\"missing/out_0000001.png\" (held for 3 packs)\n",
                        kCannotCreate + os_error_text(ENOENT),
                        false,
                        {"missing"}},
        OutputFaultCase{
            "SnapshotOntoFolder",
            {"folder", "4"},
            [](const TempDir& dir) { std::filesystem::create_directory(dir.file("folder")); },
            "",
            kCannotCreate + os_error_text(EISDIR)},
        OutputFaultCase{"SecondHeldFrameOntoFolder",
                        {"out", "--held-frames", "3"},
                        [](const TempDir& dir) {
                          std::filesystem::create_directory(dir.file(kSecondHeldFrame));
                        },
                        kBothLines,
                        kCannotCreate + os_error_text(EISDIR),
                        true}),
    [](const ::testing::TestParamInfo<OutputFaultCase>& test) { return test.param.name; });

}  // namespace
}  // namespace tilegrab::testing
