// input_faults_test.cpp - inputs that are no pack file: folders, truncated downloads, and files
// of another kind
//
// Every operation must stop at loading with status 101, before it creates any output file. This is
// the one place for the rule that a pack file is whole 96-byte packets.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/child_process.hpp"
#include "support/corpus.hpp"
#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/unnamed_files.hpp"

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

struct OtherKind {
  const char* name;
  std::string start;  // the file's first bytes; zeros follow up to a length of no whole packet
  std::string kind;   // what the hint says it looks like
};

void PrintTo(const OtherKind& kind, std::ostream* out) {
  *out << kind.name;
}

// The file `kind` describes, `length` bytes long.
std::vector<std::uint8_t> file_of_kind(const OtherKind& kind, std::size_t length) {
  std::vector<std::uint8_t> bytes(kind.start.begin(), kind.start.end());
  bytes.resize(length);
  return bytes;
}

// Two MPEG-1 layer III frames at 128 kbit/s and 44.1 kHz, 417 bytes each, without a tag.
std::string mpeg_frames() {
  const std::string header("\xFF\xFB\x90\x00", 4);
  return header + std::string(413, '\0') + header;
}

const OtherKind kOtherKinds[] = {
    {"Mp3WithTag", std::string("ID3\x04\0\0\0\0\0\x10", 10), "an MP3 file"},
    {"Mp3Frames", mpeg_frames(), "an MP3 file"},
    {"Wav", std::string("RIFF\x24\x10\0\0WAVEfmt ", 16), "a WAV file"},
    {"Ogg", std::string("OggS\0\x02", 6), "an Ogg file"},
    {"Flac", "fLaC", "a FLAC file"},
    {"M4a", std::string("\0\0\0 ftypM4A ", 12), "an MP4 or M4A file"},
    {"Png", "\x89PNG\r\n\x1A\n", "a PNG image"},
    {"SevenZip", "7z\xBC\xAF\x27\x1C", "a 7z archive"},
};

class OtherKindInputTest : public ::testing::TestWithParam<OtherKind> {};

// A file of another kind is no .cdg cut short: padding it, as the hint says of those, would
// change a file that no player can show. The report says what it looks like instead.
TEST_P(OtherKindInputTest, SaysWhatItLooksLikeAndNeverHowToPadIt) {
  const TempDir dir;
  write_file(dir.file(kInput), file_of_kind(GetParam(), 1000));
  const RunResult result = run_operation(dir, kOperations[0]);
  EXPECT_EQ(result.exit_status, kFailed);
  EXPECT_NE(result.stderr_text.find(length_report(1000 % kPacketBytes)), std::string::npos)
      << result.stderr_text;
  EXPECT_EQ(hint_line(result.stderr_text),
            "input: \"in.cdg\" looks like " + GetParam().kind + ", not CD+G graphics");
  EXPECT_EQ(result.stderr_text.find("truncate"), std::string::npos) << result.stderr_text;
  EXPECT_EQ(folder_entries(dir), std::vector<std::string>{kInput});
}

// tilegrab takes any file of whole packets as packs, whatever its first bytes say.
TEST_P(OtherKindInputTest, OfWholePacketsIsStillDecoded) {
  const TempDir dir;
  write_file(dir.file(kInput), file_of_kind(GetParam(), 10 * kPacketBytes));
  const RunResult result = run_tilegrab({kInput, "out.png", "40"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_TRUE(file_exists(dir.file("out.png")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherKindInputTest, ::testing::ValuesIn(kOtherKinds),
                         [](const auto& test) { return std::string(test.param.name); });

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

// tilegrab-video reads a song's packs as it encodes them. A song cut short meanwhile (a download
// still being written over, a file truncated) ends the run with the report of the cut and no
// video, never a shorter video reported as made.
TEST(SongCutWhileRead, EndsTheVideoWithItsReportAndLeavesNothing) {
  const TempDir dir;
  const TempDir errors;
  // Twenty minutes of a colour a second, 8.6 MB: the next colour comes at the next second.
  constexpr int kSeconds = 1200;
  const std::vector<std::uint8_t> song = colour_each_second(kSeconds);
  write_file(dir.file("song.cdg"), song);

  const pid_t child = start_program(tilegrab_video_binary(), {"song.cdg", "out.mkv"},
                                    errors.file("stderr"), dir.path());
  // The song has been opened and checked once the video's file is being written.
  const bool started = wait_until([&] { return !unnamed_files_in(dir.path()).empty(); });
  ::kill(child, SIGSTOP);
  const bool cut = ::truncate(dir.file("song.cdg").c_str(), 0) == 0;
  ::kill(child, SIGCONT);
  const ChildEnd end = wait_for_end(child);
  ASSERT_TRUE(started) << "the video was never begun";
  ASSERT_TRUE(cut);

  const std::vector<std::uint8_t> report = read_file(errors.file("stderr"));
  const std::string text(report.begin(), report.end());
  EXPECT_EQ(end.exit_status, kFailed) << text;
  EXPECT_TRUE(message_line(text).starts_with(
      "read cdg file: the file was cut short while it was read: it ended after "))
      << text;
  EXPECT_NE(text.find(" of its " + std::to_string(song.size()) + " bytes\n"), std::string::npos)
      << text;
  EXPECT_EQ(hint_line(text), "input: \"song.cdg\"");
  EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"song.cdg"});
}

}  // namespace
}  // namespace tilegrab::testing
