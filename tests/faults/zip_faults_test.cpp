// zip_faults_test.cpp - zip archives that hold no song, or a damaged or hostile one
//
// Each fails at loading with status 101 and a report whose hint names the archive, and the
// member where the failure is one of a member; no output is created and the archive is left as
// it was. An archive that would unpack to far more than it holds is refused before, or as soon
// as, it passes what it states.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/corpus.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kFailed = 101;
// The expected messages below spell this size out as 96, so the constant and those literals have
// to change together.
constexpr std::size_t kPacketBytes = 96;
// 64 << 20 is 67108864, a figure the StatesMoreThanTheCap message also writes in digits.
constexpr std::uint32_t kCdgLimit = 64U << 20;
// Both hints are compared with the whole hint line, so they must keep the very names the tests
// give to the archive and its member.
const std::string kArchiveHint = R"(input: "song.zip")";
const std::string kMemberHint = R"(input: "song.zip", member "Song.cdg")";

// A song of ten packets.
std::vector<std::uint8_t> packets() {
  // 960 bytes is a whole number of packets, so a case built on this content fails for its own
  // fault and not for a leftover part of a packet.
  return std::vector<std::uint8_t>(10 * kPacketBytes, 0);
}

std::vector<std::uint8_t> text(const std::string& content) {
  // The braces pick the iterator-pair constructor, since string iterators cannot convert to bytes;
  // each character becomes one byte, with no terminator added.
  return {content.begin(), content.end()};
}

// The archive Info-ZIP's zip makes of Song.cdg (ten packets) with `options`, in `scratch`.
std::vector<std::uint8_t> zipped_by_tool(const std::vector<std::string>& options) {
  const TempDir scratch;
  write_file(scratch.file("Song.cdg"), packets());
  std::vector<std::string> arguments{"-q"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  // zip takes the first name that is no option as the archive, so `options` must come before the
  // two names.
  arguments.insert(arguments.end(), {"song.zip", "Song.cdg"});
  run_zip(scratch.path(), arguments);
  // The bytes are read into the return value before `scratch` is destroyed, so the result does not
  // depend on the folder.
  return read_file(scratch.file("song.zip"));
}

// Names run from t01.txt up to `count`. With 13, the report lists the first ten and sums up the
// rest as 13 - 10 = "3 more".
std::vector<ZipEntry> numbered_texts(int count) {
  std::vector<ZipEntry> entries;
  for (int i = 1; i <= count; ++i) {
    // Padding to two digits makes name order equal archive order up to 99 entries, so the expected
    // list is the same whichever of the two the report follows.
    std::string name = i < 10 ? "t0" : "t";
    name += std::to_string(i);
    name += ".txt";
    entries.push_back({.name = name});
  }
  return entries;
}

// One row of the fault table: how to make the archive, and the exact report lines it must lead to.
struct ZipFault {
  // Also the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // A function rather than bytes, so that the large buffer and the calls to zip cost something
  // only in the test that runs them.
  std::function<std::vector<std::uint8_t>()> archive;
  std::string message;  // the report's message line
  std::string hint;
};

// googletest finds this by argument-dependent lookup and prints the case name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ZipFault& test, std::ostream* out) {
  *out << test.name;
}

class ZipFaultTest : public ::testing::TestWithParam<ZipFault> {};

TEST_P(ZipFaultTest, FailsNamingTheArchiveAndWritesNothing) {
  const ZipFault& test = GetParam();
  const TempDir dir;
  // Built once and kept: the same bytes are written and later compared, and a second call to an
  // outside tool need not give identical ones.
  const std::vector<std::uint8_t> archive = test.archive();
  write_file(dir.file("song.zip"), archive);
  // Run inside the folder with a relative name, so the hint holds "song.zip" and not a temporary
  // path.
  const RunResult result = run_tilegrab({"song.zip", "out.png", "0"}, dir.path());
  EXPECT_EQ(result.exit_status, kFailed) << result.stderr_text;
  EXPECT_EQ(message_line(result.stderr_text), test.message) << result.stderr_text;
  EXPECT_EQ(hint_line(result.stderr_text), test.hint);
  EXPECT_FALSE(file_exists(dir.file("out.png")));
  // EXPECT_TRUE on the comparison keeps a mismatch from printing archive bytes into the log.
  EXPECT_TRUE(read_file(dir.file("song.zip")) == archive);
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, ZipFaultTest,
    ::testing::Values(
        ZipFault{"NoCdg",
                 [] {
                   return crafted_zip({{.name = "Song.mp3", .content = text("ID3")},
                                       {.name = "notes.txt", .content = text("hi")}});
                 },
                 R"(the zip holds no .cdg file, only 2 others: "Song.mp3", "notes.txt")",
                 kArchiveHint},
        ZipFault{"NoCdgAmongMany", [] { return crafted_zip(numbered_texts(13)); },
                 R"(the zip holds no .cdg file, only 13 others: "t01.txt", "t02.txt", )"
                 R"("t03.txt", "t04.txt", "t05.txt", "t06.txt", "t07.txt", "t08.txt", )"
                 R"("t09.txt", "t10.txt" and 3 more)",
                 kArchiveHint},
        ZipFault{"OnlyFoldersAndMacMetadata",
                 [] {
                   // Neither entry may count: the first is a folder by its trailing slash, and the
                   // second ends in .cdg but is macOS metadata. The message must therefore report
                   // no other file either.
                   return crafted_zip({{.name = "Song/"},
                                       {.name = "__MACOSX/Song/._Song.cdg", .content = packets()}});
                 },
                 "the zip holds no .cdg file, and no other file", kArchiveHint},
        ZipFault{"TwoCdgs",
                 [] {
                   // The second name lies in a folder and has a capital extension, and still has
                   // to count as a song.
                   return crafted_zip({{.name = "A.cdg", .content = packets()},
                                       {.name = "b/B.CDG", .content = packets()}});
                 },
                 R"(the zip holds 2 .cdg files, and a song is one: "A.cdg", "b/B.CDG")",
                 kArchiveHint},
        ZipFault{"CutShort",
                 [] {
                   std::vector<std::uint8_t> archive = zipped_by_tool({});
                   // A zip's directory sits at its end, so dropping the second half removes it. No
                   // member can be looked up then, and the hint names the archive alone.
                   archive.resize(archive.size() / 2);
                   return archive;
                 },
                 "read zip file: no central directory at its end: the archive is cut short, or "
                 "damaged",
                 kArchiveHint},
        ZipFault{"StatesMoreThanTheCap",
                 [] {
                   // One packet over the limit: 67108864 + 96 = 67108960. The content is only 960
                   // bytes, so the refusal has to come from the stated size.
                   return crafted_zip({{.name = "Song.cdg",
                                        .content = packets(),
                                        .stated_size = kCdgLimit + kPacketBytes}});
                 },
                 "unpack zip member: it would unpack to 67108960 bytes, over the limit of "
                 "67108864 (64 MiB) for a .cdg file",
                 kMemberHint},
        ZipFault{"UnpacksToMoreThanItStates",
                 [] {
                   // 100 MB of zeros deflate to 100 kB: a small bomb, stating a tenth of a kB.
                   return crafted_zip({{.name = "Song.cdg",
                                        .content = std::vector<std::uint8_t>(100U << 20),
                                        .stated_size = kPacketBytes}});
                 },
                 "unpack zip member: it unpacks to more than the 96 bytes it states", kMemberHint},
        ZipFault{"UnpacksToLessThanItStates",
                 [] {
                   // 960 bytes are stored but 1920 stated. Both are whole packets under the limit,
                   // which leaves the mismatch as the only fault.
                   return crafted_zip({{.name = "Song.cdg",
                                        .content = packets(),
                                        .method = ZipMethod::stored,
                                        .stated_size = 20 * kPacketBytes}});
                 },
                 "unpack zip member: Zip archive inconsistent (the member's data does not match "
                 "what its headers state)",
                 kMemberHint},
        ZipFault{"StoredWithAWrongCrc",
                 [] {
                   return crafted_zip({{.name = "Song.cdg",
                                        .content = packets(),
                                        .method = ZipMethod::stored,
                                        .wrong_crc = true}});
                 },
                 "unpack zip member: CRC error", kMemberHint},
        ZipFault{"DeflatedWithAWrongCrc",
                 [] {
                   // The same fault as above, but with the method left at the default of ZipEntry
                   // instead of stored.
                   return crafted_zip(
                       {{.name = "Song.cdg", .content = packets(), .wrong_crc = true}});
                 },
                 "unpack zip member: CRC error", kMemberHint},
        ZipFault{"Encrypted",
                 [] {
                   // -P gives the password on the command line, so zip does not prompt. Zip
                   // encryption of this kind leaves names readable, which lets the hint name the
                   // member.
                   return zipped_by_tool({"-P", "secret"});
                 },
                 "unpack zip member: it is encrypted, and tilegrab reads no encrypted member",
                 kMemberHint},
        ZipFault{"MemberOfNoWholePacket",
                 [] {
                   // 100 bytes are one packet of 96 and 4 over. The message line here is the
                   // expected remainder, 0, and the hint carries the 4.
                   return crafted_zip(
                       {{.name = "Song.cdg", .content = std::vector<std::uint8_t>(100)}});
                 },
                 "  expected: 0", kMemberHint + " has 4 bytes past its last whole 96-byte packet"}),
    [](const auto& test) { return std::string(test.param.name); });

// Windows tools write Deflate64, which libzip does not read: 7-Zip's program unpacks it, from
// the file or from a pipe, to the song the plain zip is; without the program the report says
// what to install.
TEST(ZipFault, Deflate64IsUnpackedBySevenZip) {
  const std::string seven_zip = seven_zip_program();
  // A missing 7-Zip skips the test on a developer's machine but fails it where the corpus is
  // required, so it cannot go unnoticed there.
  if (seven_zip.empty()) {
    if (corpus_required()) {
      FAIL() << "neither 7zz nor 7z is installed, and CI is set (scripts/install-deps.sh)";
    }
    GTEST_SKIP() << "neither 7zz nor 7z is installed";
  }
  const TempDir dir;
  write_file(dir.file("Song.cdg"), read_file(demo_sample_path()));
  const RunResult zipped =
      run_program(seven_zip, {"a", "-tzip", "-mm=Deflate64", "song.zip", "Song.cdg"}, dir.path());
  ASSERT_EQ(zipped.exit_status, 0) << zipped.stdout_text << zipped.stderr_text;
  // The run on the unpacked song supplies the expected text, so no histogram is written out here.
  const RunResult plain = run_tilegrab({"Song.cdg", "--hold-histogram"}, dir.path());
  ASSERT_EQ(plain.exit_status, 0) << plain.stderr_text;
  // The first script opens the archive by its path, the second through standard input redirected
  // from it.
  for (const std::string& script :
       {std::string(R"(exec "$TILEGRAB" song.zip --hold-histogram)"),
        std::string(R"(exec "$TILEGRAB" /dev/stdin --hold-histogram < song.zip)")}) {
    SCOPED_TRACE(script);
    const RunResult result = run_shell_script(script, dir.path());
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, plain.stderr_text);
  }
  // The empty search path hides 7zz and 7z from the program, even though this test has just used
  // one of them.
  const RunResult without = run_shell_script(
      R"(PATH=/nonexistent exec "$TILEGRAB" song.zip --hold-histogram)", dir.path());
  EXPECT_EQ(without.exit_status, kFailed);
  EXPECT_EQ(message_line(without.stderr_text),
            "unpack zip member: compressed with Deflate64 (zip method 9), which tilegrab unpacks "
            "with 7-Zip's program, 7zz or 7z, and neither is installed: install 7-Zip (Debian's "
            "package 7zip)");
  // The archive itself could be read and only its member not unpacked, hence the member hint.
  EXPECT_EQ(hint_line(without.stderr_text), kMemberHint);
}

TEST(ZipFault, TheArchiveIsNoOutput) {
  const TempDir dir;
  // A sound archive, so that the choice of output is the only thing left to refuse.
  const std::vector<std::uint8_t> archive =
      crafted_zip({{.name = "Song.cdg", .content = packets()}});
  write_file(dir.file("song.zip"), archive);
  // The relative target resolves against the link's own folder, so both names reach the same file.
  std::filesystem::create_symlink("song.zip", dir.file("link.zip"));
  for (const std::string output : {"song.zip", "link.zip"}) {
    const RunResult result = run_tilegrab({"song.zip", output, "40"}, dir.path());
    EXPECT_EQ(result.exit_status, kFailed);
    EXPECT_EQ(message_line(result.stderr_text), "output file is an input file");
    // The hint repeats the output as it was given: link.zip stays link.zip and is not resolved to
    // song.zip.
    EXPECT_EQ(hint_line(result.stderr_text), "output: \"" + output + "\"");
  }
  // Checked after both runs, since writing through the link would also have changed song.zip.
  EXPECT_TRUE(read_file(dir.file("song.zip")) == archive);
}

}  // namespace
}  // namespace tilegrab::testing
