// input_faults_test.cpp - inputs that are no pack file: folders and truncated downloads
//
// Every operation must stop at loading with status 101, before it creates any output file. This is
// the one place for the rule that a pack file is whole 96-byte packets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/corpus.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kFailed = 101;
constexpr std::size_t kPacketBytes = 96;
constexpr const char* kInput = "in.cdg";

struct Operation {
  const char* name;
  std::vector<std::string> arguments;  // after the input path
};

void PrintTo(const Operation& operation, std::ostream* out) {
  *out << operation.name;
}

// The snapshot asks for a pack past the end, so its length failure also shows that the length is
// checked before the pack count.
const Operation kOperations[] = {
    {"Snapshot", {"out.png", "99999"}},
    {"HeldFrames", {"out", "--held-frames", "0"}},
    {"Histogram", {"--hold-histogram", "cdeg"}},
};

std::vector<std::string> folder_entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

RunResult run_operation(const TempDir& dir, const Operation& operation) {
  std::vector<std::string> arguments{kInput};
  arguments.insert(arguments.end(), operation.arguments.begin(), operation.arguments.end());
  return run_tilegrab(arguments, dir.path());
}

// The demo sample, cut to whole packets and then `remainder` bytes more.
std::vector<std::uint8_t> truncated_sample(std::size_t remainder) {
  std::vector<std::uint8_t> bytes = read_file(demo_sample_path());
  bytes.resize(bytes.size() / kPacketBytes * kPacketBytes - kPacketBytes + remainder);
  return bytes;
}

// The report's lines after the one naming the place in the program.
std::string length_report(std::size_t remainder) {
  std::string report = "\ncheck failed: cdg file length % 96 == 0\n  actual: ";
  report += std::to_string(remainder);
  report += "\n  expected: 0\n";
  return report;
}

// The hint line that closes a length report: the file, its excess bytes and the way to pad it.
std::string length_hint(const std::string& path, std::size_t remainder) {
  return "input: \"" + path + "\" has " + std::to_string(remainder) +
         " bytes past its last whole 96-byte packet; truncate -s %96 FILE pads it with empty "
         "packs, which draw nothing";
}

class TruncatedInputTest : public ::testing::TestWithParam<std::tuple<Operation, std::size_t>> {};

TEST_P(TruncatedInputTest, ReportsTheRemainderAndWritesNothing) {
  const auto& [operation, remainder] = GetParam();
  const TempDir dir;
  write_file(dir.file(kInput), truncated_sample(remainder));
  const RunResult result = run_operation(dir, operation);
  EXPECT_EQ(result.exit_status, kFailed);
  EXPECT_NE(result.stderr_text.find(length_report(remainder)), std::string::npos)
      << result.stderr_text;
  EXPECT_EQ(hint_line(result.stderr_text), length_hint(kInput, remainder));
  EXPECT_EQ(folder_entries(dir), std::vector<std::string>{kInput});
}

std::string truncated_case_name(
    const ::testing::TestParamInfo<std::tuple<Operation, std::size_t>>& test) {
  std::string name = std::get<0>(test.param).name;
  name += "Remainder";
  name += std::to_string(std::get<1>(test.param));
  return name;
}

// Whole packs short of a packet, and a few bytes that are not even a pack.
INSTANTIATE_TEST_SUITE_P(Remainders, TruncatedInputTest,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::Values(std::size_t{4}, std::size_t{24},
                                                              std::size_t{48}, std::size_t{72})),
                         truncated_case_name);

class FolderInputTest : public ::testing::TestWithParam<Operation> {};

TEST_P(FolderInputTest, FailsToReadAndWritesNothing) {
  const TempDir dir;
  std::filesystem::create_directory(dir.file(kInput));
  const RunResult result = run_operation(dir, GetParam());
  EXPECT_EQ(result.exit_status, kFailed);
  EXPECT_EQ(message_line(result.stderr_text), "read cdg file: Is a directory");
  EXPECT_EQ(hint_line(result.stderr_text), "input: \"in.cdg\"");
  EXPECT_EQ(folder_entries(dir), std::vector<std::string>{kInput});
}

INSTANTIATE_TEST_SUITE_P(Operations, FolderInputTest, ::testing::ValuesIn(kOperations),
                         [](const auto& test) { return std::string(test.param.name); });

// The corpus keeps real downloads that end part-way through a packet; padded as the hint says,
// they decode.
TEST(RealTruncatedFiles, ReportTheirRemainderAndPlayOncePadded) {
  const std::filesystem::path folder = std::filesystem::path(corpus_dir()) / "bad-length";
  TILEGRAB_SKIP_WITHOUT_CORPUS_PART(std::filesystem::is_directory(folder), folder.string());
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    const RunResult result = run_tilegrab({entry.path().string(), "--hold-histogram"});
    EXPECT_EQ(result.exit_status, kFailed);
    const std::size_t remainder = entry.file_size() % kPacketBytes;
    EXPECT_NE(result.stderr_text.find(length_report(remainder)), std::string::npos)
        << result.stderr_text;
    EXPECT_EQ(hint_line(result.stderr_text), length_hint(entry.path().string(), remainder));

    std::vector<std::uint8_t> padded = read_file(entry.path().string());
    padded.resize(padded.size() + kPacketBytes - remainder);  // what truncate -s %96 does
    const TempDir dir;
    write_file(dir.file(kInput), padded);
    EXPECT_EQ(run_tilegrab({dir.file(kInput), "--hold-histogram"}).exit_status, 0);
  }
}

}  // namespace
}  // namespace tilegrab::testing
