// command_line_test.cpp - the command line on the built binary: forms, numbers, modes, files
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// The usage text as the user sees it, written out here rather than taken from the program, so
// that a change to it in the program shows up as a failure.
const std::string kUsage = R"(usage:
  Output Single frame pack_number to out.png:
    tilegrab disc.cdg out.png pack_number [mode]

  Output all frames that are unchanged for min_held_packs packs, named like out_base_0000000.png:
    tilegrab disc.cdg out_base --held-frames min_held_packs [mode]

  Display histogram of hold lengths:
    tilegrab disc.cdg --hold-histogram [mode]

  Either of the first two forms after --sync flushes its files to the disk before it ends:
    tilegrab --sync disc.cdg ...
)";
// The usage text also ends with this status: the cases with a wrong number of arguments expect kOk
// together with kUsage, so the status alone does not tell a run that did its work from one that
// only printed the forms.
constexpr int kOk = 0;
// The decoder's internal checks stop with the same status in their death tests, so a case that
// expects it is told apart from other failures only by its message.
constexpr int kFailed = 101;

// Every case runs in a fresh folder holding these inputs.
constexpr const char* kForty = "forty.cdg";  // 960 bytes: 40 packs
// A pack takes 24 bytes, so 96 bytes give 4 packs and 960 give 40. A case that asks for one pack
// more than the file holds depends on these sizes.
constexpr const char* kFour = "four.cdg";    // 96 bytes: 4 packs
constexpr const char* kEmpty = "empty.cdg";  // 0 bytes

// The vectors are value-initialised, so every byte is 0. A pack with command 0 is not decoded in
// either mode, hence the picture stays the same from the first pack to the last.
void make_inputs(const TempDir& dir) {
  write_file(dir.file(kForty), std::vector<std::uint8_t>(960));
  write_file(dir.file(kFour), std::vector<std::uint8_t>(96));
  write_file(dir.file(kEmpty), {});
}

// The cases fill this by position. The two file lists default to empty, so a case can stop after
// `message`, but one that gives `absent` must first write `{}` for `created`.
struct CommandCase {
  // GoogleTest needs this to be unique within one instantiation and made of letters, digits or
  // underscores. NotUtf8 can appear under both Numbers and Modes because the instantiation's name
  // is part of the full test name.
  const char* name;
  std::vector<std::string> arguments;
  int exit_status;
  std::string message;                 // the last line of standard error; kUsage for the usage text
  std::vector<std::string> created{};  // files that must exist afterwards
  std::vector<std::string> absent{};   // files that must not
};

// Keeps the registered test names short.
void PrintTo(const CommandCase& test, std::ostream* out) {
  *out << test.name;
}

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, GivesTheStatusMessageAndFiles) {
  const CommandCase& test = GetParam();
  const TempDir dir;
  make_inputs(dir);
  // The arguments are bare file names while the checks below look in `dir`, so the binary has to
  // run with that folder as its working directory to find the inputs and leave its output there.
  const RunResult result = run_tilegrab(test.arguments, dir.path());

  EXPECT_EQ(result.exit_status, test.exit_status);
  EXPECT_EQ(result.stdout_text, "") << "standard output is never written";
  // Usage text and successful output are compared whole. A failure is compared by its message line
  // only, because its report also names a place in the source, which would tie every case to the
  // program's layout.
  if (test.message == kUsage) {
    EXPECT_EQ(result.stderr_text, kUsage);
  } else if (test.exit_status == kFailed) {
    EXPECT_EQ(message_line(result.stderr_text), test.message) << result.stderr_text;
  } else {
    // An empty `message` therefore demands a silent success, and the histogram, which goes to
    // standard error and spans several lines, is matched to the last newline.
    EXPECT_EQ(result.stderr_text, test.message);
  }
  // Only existence is checked here, not what the file holds.
  for (const std::string& file : test.created) {
    EXPECT_TRUE(file_exists(dir.file(file))) << file;
  }
  // This shows that a refused run leaves no output file behind. A failing case that lists nothing
  // here makes no such check.
  for (const std::string& file : test.absent) {
    EXPECT_FALSE(file_exists(dir.file(file))) << file;
  }
}

std::string case_name(const ::testing::TestParamInfo<CommandCase>& info) {
  return info.param.name;
}

// No pack of the zeroed input changes the picture, so all 40 form one hold: one bucket of length
// 40 with count 1. Changing the size of kForty changes this text too.
const std::string kHistogramOfFortyEmptyPacks =
    "Histogram {\n    buckets: {\n        40: 1,\n    },\n}\n";

// Words count by their position. With `forty.cdg --held-frames 5` the word stands where the output
// name belongs, so pack 5 is written to a file called --held-frames, and --hold-histogram in first
// place is opened as the input. Likewise --sync in fourth place is read as the mode.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineTest,
    ::testing::Values(
        CommandCase{"NoArguments", {}, kOk, kUsage},
        CommandCase{"InputOnly", {kForty}, kOk, kUsage},
        CommandCase{"InputAndOutputOnly", {kForty, "out.png"}, kOk, kUsage, {}, {"out.png"}},
        CommandCase{"SixArguments", {kForty, "out.png", "1", "cdg", "x", "y"}, kOk, kUsage},
        CommandCase{"SnapshotWithExtraArgument",
                    {kForty, "out.png", "1", "cdg", "x"},
                    kOk,
                    kUsage,
                    {},
                    {"out.png"}},
        CommandCase{
            "HistogramWithExtraArgument", {kForty, "--hold-histogram", "cdg", "x"}, kOk, kUsage},
        CommandCase{"HistogramWithTwoExtraArguments",
                    {kForty, "--hold-histogram", "cdg", "x", "y"},
                    kOk,
                    kUsage},
        CommandCase{"HeldFramesWithoutNumber", {kForty, "out", "--held-frames"}, kOk, kUsage},
        CommandCase{"Snapshot", {kForty, "out.png", "40"}, kOk, "", {"out.png"}},
        // --sync goes before the forms that write files, and with no other.
        CommandCase{"SnapshotFlushed", {"--sync", kForty, "out.png", "40"}, kOk, "", {"out.png"}},
        CommandCase{"HeldFramesFlushed", {"--sync", kForty, "out", "--held-frames", "5"}, kOk, ""},
        CommandCase{"HistogramFlushed", {"--sync", kForty, "--hold-histogram"}, kOk, kUsage},
        CommandCase{"SyncAfterTheForm",
                    {kForty, "out.png", "40", "--sync"},
                    kFailed,
                    R"(unknown mode "--sync", expected "cdg" or "cdeg")"},
        CommandCase{
            "SnapshotInExtendedMode", {kForty, "out.png", "3", "cdeg"}, kOk, "", {"out.png"}},
        CommandCase{"SnapshotOfNoPacks", {kEmpty, "out.png", "0"}, kOk, "", {"out.png"}},
        CommandCase{"Histogram", {kForty, "--hold-histogram"}, kOk, kHistogramOfFortyEmptyPacks},
        CommandCase{"HistogramInExtendedMode",
                    {kForty, "--hold-histogram", "cdeg"},
                    kOk,
                    kHistogramOfFortyEmptyPacks},
        CommandCase{"HeldFramesWithNothingHeld", {kForty, "out", "--held-frames", "5"}, kOk, ""},
        CommandCase{"HeldFramesWordAsOutputName",
                    {kForty, "--held-frames", "5"},
                    kOk,
                    "",
                    {"--held-frames"}},
        CommandCase{"HistogramWordAsInputName",
                    {"--hold-histogram", "out.png", "0"},
                    kFailed,
                    "read cdg file: No such file or directory",
                    {},
                    {"out.png"}}),
    case_name);

// The number rule itself is read_number_test's table; these show how a bad number is reported,
// under the name of its argument, and that the largest number reaches the run whole.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CommandLineTest,
    ::testing::Values(CommandCase{"PackNumberInvalid",
                                  {kForty, "out.png", "-0"},
                                  kFailed,
                                  "pack_number: invalid digit in number",
                                  {},
                                  {"out.png"}},
                      CommandCase{"MinHeldPacksInvalid",
                                  {kForty, "out", "--held-frames", "x"},
                                  kFailed,
                                  "--held-frames min_held_packs: invalid digit in number"},
                      CommandCase{"Largest",
                                  {kForty, "out.png", "18446744073709551615"},
                                  kFailed,
                                  "selected pack 18446744073709551615 > total pack count 40",
                                  {},
                                  {"out.png"}},
                      CommandCase{"NotUtf8", {kForty, "out.png", "7\xff"}, kFailed, "pack_number"},
                      CommandCase{"MinHeldPacksNotUtf8",
                                  {kForty, "out", "--held-frames", "\xc3("},
                                  kFailed,
                                  "--held-frames min_held_packs"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Modes, CommandLineTest,
    ::testing::Values(
        CommandCase{"UpperCase",
                    {kForty, "out.png", "1", "CDG"},
                    kFailed,
                    R"(unknown mode "CDG", expected "cdg" or "cdeg")",
                    {},
                    {"out.png"}},
        CommandCase{"TrailingBlank",
                    {kForty, "--hold-histogram", "cdg "},
                    kFailed,
                    R"(unknown mode "cdg ", expected "cdg" or "cdeg")"},
        CommandCase{"Escapes",
                    {kForty, "out", "--held-frames", "1", "a\"b\\c\td\ne\rf'g\x01h\x7f"},
                    kFailed,
                    R"(unknown mode "a\"b\\c\td\ne\rf'g\u{1}h\u{7f}", expected "cdg" or "cdeg")"},
        CommandCase{"NonAsciiStaysAsItIs",
                    {kForty, "out.png", "1", "cdég"},
                    kFailed,
                    "unknown mode \"cdég\", expected \"cdg\" or \"cdeg\""},
        CommandCase{
            "NotUtf8", {kForty, "--hold-histogram", "cd\xe9g"}, kFailed, "bad unicode in mode"}),
    case_name);

// The pack number may equal the count but not exceed it: of four packs, 4 is written and 5 is
// refused. PathsAreBytes uses a name that is not UTF-8, which a path may be though a number or
// mode may not, so it needs a file system that accepts such names.
INSTANTIATE_TEST_SUITE_P(
    Files, CommandLineTest,
    ::testing::Values(
        CommandCase{"Missing",
                    {"missing.cdg", "out.png", "0"},
                    kFailed,
                    "read cdg file: No such file or directory",
                    {},
                    {"out.png"}},
        CommandCase{"WholePacketHoldsFourPacks", {kFour, "out.png", "4"}, kOk, "", {"out.png"}},
        CommandCase{"PackCountExceeded",
                    {kFour, "out.png", "5"},
                    kFailed,
                    "selected pack 5 > total pack count 4",
                    {},
                    {"out.png"}},
        CommandCase{"FortyOneOfForty",
                    {kForty, "out.png", "41"},
                    kFailed,
                    "selected pack 41 > total pack count 40",
                    {},
                    {"out.png"}},
        CommandCase{"PathsAreBytes", {kForty, "\xff\xfe.png", "1"}, kOk, "", {"\xff\xfe.png"}}),
    case_name);

// Each case has two things wrong, and the message shows which is found first: the number, then the
// mode, then the input file. Reordering those steps in the program fails here even if every single
// error is still reported properly.
INSTANTIATE_TEST_SUITE_P(
    FailureOrder, CommandLineTest,
    ::testing::Values(CommandCase{"NumberBeforeMode",
                                  {kForty, "out.png", "x", "CDG"},
                                  kFailed,
                                  "pack_number: invalid digit in number"},
                      CommandCase{"NumberBeforeFile",
                                  {"missing.cdg", "out", "--held-frames", "x"},
                                  kFailed,
                                  "--held-frames min_held_packs: invalid digit in number"},
                      CommandCase{"ModeBeforeFile",
                                  {"missing.cdg", "--hold-histogram", "x"},
                                  kFailed,
                                  R"(unknown mode "x", expected "cdg" or "cdeg")"}),
    case_name);

TEST(FailureReport, FirstLineNamesThePlaceInTheProgram) {
  const RunResult result = run_tilegrab({"missing.cdg", "--hold-histogram"});
  // Searching backwards from position 0 can match only at the very start, so 0 means the text
  // begins with this prefix. The file name after the folder is left open.
  EXPECT_EQ(result.stderr_text.rfind("tilegrab: failed at src/input/", 0), 0U)
      << result.stderr_text;
}

}  // namespace
}  // namespace tilegrab::testing
