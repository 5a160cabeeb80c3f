// process_faults_test.cpp - an unlucky process: closed or full standard streams, resource limits,
// pipes, and an output that is the input
//
// Each case runs the binary through /bin/sh for its limit or redirection and checks the exit
// status, the report's message line, the files left and that standard output stays empty. No
// case may end by a signal or with libstdc++'s abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/os_error.hpp"
#include "support/address_space.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 101;
constexpr const char* kInput = "in.cdg";
constexpr const char* kBusyInput = "busy.cdg";  // 901 packs
constexpr const char* kFirstFrame = "out_0000001.png";
constexpr const char* kSecondFrame = "out_0000005.png";

// A table load at pack 0, then two screens held for 3 packs each (from packs 1 and 5): with
// --held-frames 3 the files kFirstFrame and kSecondFrame are written.
std::vector<std::uint8_t> two_held_screens() {
  EightColors colors{};
  colors[0] = Rgb{0, 0, 15};
  colors[1] = Rgb{15, 15, 0};
  PackStream stream;
  stream.add(load_color_table_low(colors));
  stream.add_repeated(empty_pack(), 3).add(memory_preset(1));
  stream.add_repeated(empty_pack(), 3).add(memory_preset(2));
  return stream.pad_to_packet().bytes();
}

// Tiles of random patterns and colours all over the screen: a PNG of tens of kilobytes.
std::vector<std::uint8_t> busy_screen() {
  std::mt19937 random(7);
  PackStream stream;
  EightColors colors{};
  for (Rgb& color : colors) {
    color = Rgb{static_cast<std::uint8_t>(random() % 16), static_cast<std::uint8_t>(random() % 16),
                static_cast<std::uint8_t>(random() % 16)};
  }
  stream.add(load_color_table_low(colors));
  for (std::uint8_t row = 0; row < 18; ++row) {
    for (std::uint8_t column = 0; column < 50; ++column) {
      TileBlockFields fields{.color0 = static_cast<std::uint8_t>(random() % 8),
                             .color1 = static_cast<std::uint8_t>(random() % 8),
                             .row = row,
                             .column = column};
      for (std::uint8_t& pattern_row : fields.pattern) {
        pattern_row = static_cast<std::uint8_t>(random() & 0x3F);
      }
      stream.add(tile_block(fields));
    }
  }
  return stream.pad_to_packet().bytes();
}

// A frame file that is exactly one PNG: its chunks frame it to the last byte and libpng reads
// it, so no stray text can have reached it.
void expect_whole_png(const std::string& path) {
  SCOPED_TRACE(path);
  ASSERT_TRUE(file_exists(path));
  const std::vector<std::uint8_t> file = read_file(path);
  const std::vector<PngChunk> chunks = png_chunks(file);
  ASSERT_EQ(chunks.size(), 3U);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_EQ(read_png(path).pixels.size(), 312U * 216U * 3U);
}

struct ShellCase {
  const char* name;
  std::string script;  // run in a folder holding kInput, with the binary in $TILEGRAB
  int exit_status;
  std::string message;  // the report's message line; empty when standard error must stay empty
  std::vector<std::string> whole_pngs{};
  std::vector<std::string> absent{};
  std::string hint{};  // the hint line that closes the report, naming the file; "" for none
};

void PrintTo(const ShellCase& test, std::ostream* out) {
  *out << test.name;
}

class ShellCaseTest : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellCaseTest, EndsWithTheStatusMessageAndFiles) {
  const ShellCase& test = GetParam();
  const TempDir dir;
  const std::vector<std::uint8_t> input = two_held_screens();
  write_file(dir.file(kInput), input);
  write_file(dir.file(kBusyInput), busy_screen());

  const RunResult result = run_shell_script(test.script, dir.path());
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, test.exit_status) << result.stderr_text;
  EXPECT_EQ(result.stdout_text, "") << "standard output is never written";
  if (test.message.empty()) {
    EXPECT_EQ(result.stderr_text, "");
  } else {
    EXPECT_EQ(message_line(result.stderr_text), test.message) << result.stderr_text;
    EXPECT_EQ(hint_line(result.stderr_text), test.hint) << result.stderr_text;
  }
  for (const std::string& name : test.whole_pngs) {
    expect_whole_png(dir.file(name));
  }
  for (const std::string& name : test.absent) {
    EXPECT_FALSE(file_exists(dir.file(name))) << name;
  }
  EXPECT_EQ(read_file(dir.file(kInput)), input) << "the input is never touched";
}

const std::string kSnapshot = R"(exec "$TILEGRAB" in.cdg out.png 12)";
const std::string kHeldFrames = R"(exec "$TILEGRAB" in.cdg out --held-frames 3)";
const std::string kHistogram = R"(exec "$TILEGRAB" in.cdg --hold-histogram)";
const std::string kSameFile = "output file is an input file";

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCaseTest,
    ::testing::Values(
        // Closed standard streams: no output file may take their descriptors.
        ShellCase{"SnapshotWithStandardErrorClosed", kSnapshot + " 2>&-", kOk, "", {"out.png"}},
        ShellCase{"SnapshotWithStandardOutputClosed", kSnapshot + " 1>&-", kOk, "", {"out.png"}},
        ShellCase{"SnapshotWithStandardInputClosed", kSnapshot + " 0<&-", kOk, "", {"out.png"}},
        ShellCase{"FailureWithStandardErrorClosed",
                  "mkdir out_0000005.png && " + kHeldFrames + " 2>&-",
                  kFailed,
                  "",
                  {kFirstFrame}},
        // Standard error that takes nothing: its output is lost, which is a failure.
        ShellCase{"HistogramToFullStandardError", kHistogram + " 2>/dev/full", kFailed, ""},
        ShellCase{"UsageToFullStandardError", R"(exec "$TILEGRAB" 2>/dev/full)", kFailed, ""},
        ShellCase{"HeldFrameLineToFullStandardError",
                  kHeldFrames + " 2>/dev/full",
                  kFailed,
                  "",
                  {},
                  {kFirstFrame}},
        // A file-size limit: the write fails and is reported instead of a signal ending the run.
        ShellCase{"SnapshotPastTheFileSizeLimit",
                  R"(ulimit -f 1 && exec "$TILEGRAB" busy.cdg out.png 901)",
                  kFailed,
                  "write png: " + os_error_text(EFBIG),
                  {},
                  {},
                  R"(output: "out.png")"},
        // Every report of a file that cannot be read, created or written names that file.
        ShellCase{"MissingInput",
                  R"(exec "$TILEGRAB" 'no "such".cdg' out.png 4)",
                  kFailed,
                  "read cdg file: " + os_error_text(ENOENT),
                  {},
                  {"out.png"},
                  R"(input: "no \"such\".cdg")"},
        ShellCase{"InputOfAWrongLength",
                  R"(head -c 100 in.cdg > short.cdg && exec "$TILEGRAB" short.cdg out.png 4)",
                  kFailed,
                  "  expected: 0",
                  {},
                  {"out.png"},
                  R"(input: "short.cdg" has 4 bytes past its last whole 96-byte packet; )"
                  "truncate -s %96 FILE pads it with empty packs, which draw nothing"},
        ShellCase{"SnapshotIntoAMissingFolder",
                  R"(exec "$TILEGRAB" in.cdg no/out.png 4)",
                  kFailed,
                  "create output file: " + os_error_text(ENOENT),
                  {},
                  {},
                  R"(output: "no/out.png")"},
        ShellCase{"HeldFrameOntoAFolder",
                  "mkdir out_0000005.png && " + kHeldFrames,
                  kFailed,
                  "create output file: " + os_error_text(EISDIR),
                  {kFirstFrame},
                  {},
                  R"(output: "out_0000005.png")"},
        // A small stack: nothing keeps large buffers on it.
        ShellCase{"SnapshotOnASmallStack", "ulimit -s 64 && " + kSnapshot, kOk, "", {"out.png"}},
        ShellCase{"HeldFramesOnASmallStack",
                  "ulimit -s 64 && " + kHeldFrames,
                  kOk,
                  "\"out_0000005.png\" (held for 3 packs)",
                  {kFirstFrame, kSecondFrame}},
        // A pipe as input: its size is unknown until it ends.
        ShellCase{"SnapshotOfAPipe",
                  R"(mkfifo in.fifo && { cat in.cdg > in.fifo & } && )"
                  R"(exec "$TILEGRAB" in.fifo out.png 12)",
                  kOk,
                  "",
                  {"out.png"}},
        // The output is the input, under any name: the input stays as it was.
        ShellCase{"SnapshotOntoTheInput",
                  R"(exec "$TILEGRAB" in.cdg in.cdg 4)",
                  kFailed,
                  kSameFile,
                  {},
                  {},
                  R"(output: "in.cdg")"},
        ShellCase{"SnapshotOntoASymbolicLinkToTheInput",
                  R"(ln -s in.cdg link.png && exec "$TILEGRAB" in.cdg link.png 4)",
                  kFailed,
                  kSameFile,
                  {},
                  {},
                  R"(output: "link.png")"},
        ShellCase{"SnapshotOntoAHardLinkToTheInput",
                  R"(ln in.cdg hard.png && exec "$TILEGRAB" in.cdg hard.png 4)",
                  kFailed,
                  kSameFile,
                  {},
                  {},
                  R"(output: "hard.png")"},
        ShellCase{"HeldFrameOntoTheInput",
                  R"(mv in.cdg out_0000001.png && ln -s out_0000001.png in.cdg && )"
                  R"(exec "$TILEGRAB" in.cdg out --held-frames 3)",
                  kFailed,
                  kSameFile,
                  {},
                  {kSecondFrame},
                  R"(output: "out_0000001.png")"}),
    [](const ::testing::TestParamInfo<ShellCase>& test) { return std::string(test.param.name); });

// From the smallest limit the binary starts under upwards, every run of each operation either
// succeeds or reports that memory ran out in a named step; none aborts. The smallest limit is
// too small for every operation.
TEST(AddressSpaceLimit, EveryRunSucceedsOrReportsTheStepThatRanOut) {
  if (kSanitized || binary_is_wrapped(tilegrab_binary())) {
    GTEST_SKIP() << "an address-space limit would bind the sanitizer or the wrapper";
  }
  const TempDir dir;
  write_file(dir.file(kInput), two_held_screens());
  const std::uint64_t floor = smallest_startup_limit(R"(exec "$TILEGRAB")", dir);
  constexpr std::uint64_t kStepGrowth = 2;
  const std::pair<std::string, std::string> kOperations[] = {
      {kSnapshot, "out.png"}, {kHeldFrames, kSecondFrame}, {kHistogram, ""}};
  for (const auto& [operation, written] : kOperations) {
    SCOPED_TRACE(operation);
    std::size_t failures = 0;
    bool succeeded = false;
    for (std::uint64_t extra = 64; !succeeded && extra < (std::uint64_t{1} << 22);
         extra *= kStepGrowth) {
      const std::uint64_t limit = floor + extra;
      const RunResult result = run_shell_script(
          "rm -f out*.png; ulimit -v " + std::to_string(limit) + " && " + operation, dir.path());
      SCOPED_TRACE("limit " + std::to_string(limit) + " KiB");
      ASSERT_EQ(result.signal, 0) << result.stderr_text;
      ASSERT_TRUE(result.exit_status == kOk || result.exit_status == kFailed)
          << result.exit_status << ": " << result.stderr_text;
      EXPECT_EQ(result.stdout_text, "");
      if (result.exit_status == kFailed) {
        ++failures;
        const std::string message = message_line(result.stderr_text);
        EXPECT_TRUE(message.ends_with(": out of memory")) << result.stderr_text;
      } else {
        succeeded = true;
      }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failures, 0U) << "the smallest limit should be too small for the operation";
    if (!written.empty()) {
      expect_whole_png(dir.file(written));
    }
  }
}

// Waits for `child` for at most a few seconds; kills it if it is still running then.
int wait_for(pid_t child) {
  constexpr auto kPatience = std::chrono::seconds(20);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int wait_status = 0;
  while (::waitpid(child, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &wait_status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// A FIFO as the output whose reader reads one byte and goes: the write fails with EPIPE and is
// reported, where the signal would otherwise end the run without a word.
TEST(OutputPipe, ReaderThatGoesEndsTheRunWithTheWriteReport) {
  const TempDir dir;
  write_file(dir.file(kBusyInput), busy_screen());
  const std::string fifo = dir.file("out.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  constexpr int kSmallPipe = 4096;  // far less than the file, so the writer must wait for us
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, kSmallPipe), 0);

  const std::string errors = dir.file("stderr");
  const pid_t child =
      start_program(tilegrab_binary(), {dir.file(kBusyInput), fifo, "901"}, errors, "", {reader});

  pollfd readable{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&readable, 1, 20'000), 1) << "the program wrote nothing";
  std::uint8_t byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 1);
  ::close(reader);

  EXPECT_EQ(wait_for(child), kFailed);
  const std::vector<std::uint8_t> report = read_file(errors);
  EXPECT_EQ(message_line(std::string(report.begin(), report.end())),
            "write png: " + os_error_text(EPIPE));
}

}  // namespace
}  // namespace tilegrab::testing
