// corpus_holds_test.cpp - both hold operations over every real file, in both modes
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/apply_pack.hpp"
#include "support/corpus.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// Each corpus file goes through the binary's histogram and held-frames operations in both decode
// modes, and the printed reports are checked against each other and against a count of screen
// changes made here with apply_pack. Small parsers turn the printed text back into numbers. The
// histogram comes first, because its buckets are then the set of hold lengths that a held-frames
// line may name. Finally the frames named in the report are opened and their number is compared
// with the files in the folder.
constexpr std::uint64_t kMinHeldPacks = 300;

// The histogram block as the binary prints it, read back into its buckets.
std::map<std::uint64_t, std::uint64_t> parse_histogram(const std::string& text) {
  std::map<std::uint64_t, std::uint64_t> buckets;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned long long length = 0;
    unsigned long long count = 0;
    char comma = 0;
    // The indentation is tested apart because sscanf skips leading spaces. Reading the comma as a
    // third item makes it compulsory: "        300: 2," stores 2 under 300, while the braces and
    // headings around the buckets are passed over.
    if (line.starts_with("        ") &&
        std::sscanf(line.c_str(), "%llu: %llu%c", &length, &count, &comma) == 3 && comma == ',') {
      buckets[length] = count;
    }
  }
  return buckets;
}

// One line of --held-frames: the file it names (empty for a skip line) and the hold length.
struct ProgressLine {
  // Stays false on every early return. The path may already be filled in by then, so callers must
  // test this first.
  bool well_formed = false;
  std::string path;
  std::uint64_t hold_length = 0;
};

// The paths here are plain characters, so the quoted form is the path between quotes.
ProgressLine parse_progress_line(const std::string& line) {
  // The marker starts with the path's closing quote, so the position where it is found is also
  // where the path ends.
  constexpr std::string_view kWrittenMiddle = "\" (held for ";
  constexpr std::string_view kWrittenEnd = " packs)";
  constexpr std::string_view kSkippedStart = "skipped ";
  constexpr std::string_view kSkippedMiddle = " (held for ";
  constexpr std::string_view kSkippedEnd = " packs but same as prev)";
  ProgressLine parsed;
  std::string number;
  if (line.starts_with('"') && line.ends_with(kWrittenEnd)) {
    const std::size_t middle = line.find(kWrittenMiddle);
    if (middle == std::string::npos) {
      return parsed;
    }
    // For "f.png" (held for 300 packs), the closing quote is at 6, so the path is the 5 characters
    // from 1. The digits start at 6 + 12 = 18, and 28 - 7 - 18 leaves a length of 3.
    parsed.path = line.substr(1, middle - 1);
    const std::size_t digits = middle + kWrittenMiddle.size();
    // If no digits stand between the markers and they share one space, the unsigned length wraps
    // and substr takes the rest of the line, which the digit check below turns down.
    number = line.substr(digits, line.size() - kWrittenEnd.size() - digits);
  } else if (line.starts_with(kSkippedStart) && line.ends_with(kSkippedEnd)) {
    const std::size_t middle = line.find(kSkippedMiddle);
    if (middle == std::string::npos) {
      return parsed;
    }
    const std::size_t digits = middle + kSkippedMiddle.size();
    number = line.substr(digits, line.size() - kSkippedEnd.size() - digits);
  } else {
    return parsed;
  }
  // std::stoull would accept a leading sign or space, stop quietly at trailing text and throw on
  // an empty string, so only a pure run of digits gets through to it.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    return parsed;
  }
  parsed.hold_length = std::stoull(number);
  parsed.well_formed = true;
  return parsed;
}

// The number of packs that change the screen, counted here with the decoder alone.
std::uint64_t changing_packs(const std::vector<std::uint8_t>& packs, DecodeMode mode) {
  // Packs are applied in file order to one state, since whether a pack changes the screen depends
  // on all those before it.
  const auto state = std::make_unique<DisplayState>();
  std::uint64_t changes = 0;
  for (std::size_t index = 0; index < pack_count(packs); ++index) {
    changes += apply_pack(*state, pack_at(packs, index), mode) ? 1 : 0;
  }
  return changes;
}

// The word is the mode's spelling on the command line and must name the same mode as the enum
// value, or the binary and changing_packs would decode differently.
struct ModeCase {
  DecodeMode mode;
  const char* word;
};

TEST(CorpusHolds, BothOperationsRunOverEveryFileInBothModes) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  for (const std::string& file : corpus_files()) {
    const std::vector<std::uint8_t> packs = read_file(file);
    for (const ModeCase& mode :
         {ModeCase{DecodeMode::cdg, "cdg"}, ModeCase{DecodeMode::cdeg, "cdeg"}}) {
      SCOPED_TRACE(file + " in mode " + mode.word);
      const RunResult histogram = run_tilegrab({file, "--hold-histogram", mode.word});
      ASSERT_EQ(histogram.exit_status, 0) << histogram.stderr_text;
      EXPECT_EQ(histogram.stdout_text, "");
      // 24 and, on the next line, 9 are the lengths of the expected opening and closing text, each
      // newline counted as one character.
      EXPECT_EQ(histogram.stderr_text.substr(0, 24), "Histogram {\n    buckets:");
      EXPECT_EQ(histogram.stderr_text.substr(histogram.stderr_text.size() - 9), "    },\n}\n");
      const auto buckets = parse_histogram(histogram.stderr_text);
      const std::uint64_t changes = changing_packs(packs, mode.mode);
      std::uint64_t holds = 0;
      std::uint64_t held_packs = 0;
      for (const auto& [length, count] : buckets) {
        EXPECT_GT(count, 0u);
        holds += count;
        held_packs += length * count;
      }
      // Each changing pack ends a hold, possibly of length zero, and the end of the file ends one
      // more. With 10 packs and changes at 3 and 4, the holds are 3, 0 and 5: that is 2 + 1 holds
      // and 10 - 2 = 8 held packs.
      EXPECT_EQ(holds, changes + 1);
      EXPECT_EQ(held_packs, pack_count(packs) - changes);

      // A new folder for each file and mode, so the file count at the end covers this run alone.
      const TempDir dir;
      const RunResult held = run_tilegrab(
          {file, dir.file("f"), "--held-frames", std::to_string(kMinHeldPacks), mode.word});
      ASSERT_EQ(held.exit_status, 0) << held.stderr_text;
      EXPECT_EQ(held.stdout_text, "");
      std::istringstream lines(held.stderr_text);
      std::string line;
      std::size_t named = 0;
      while (std::getline(lines, line)) {
        const ProgressLine progress = parse_progress_line(line);
        ASSERT_TRUE(progress.well_formed) << line;
        // A skip line leaves the path empty: it has no file to open, but its hold length is still
        // checked below.
        if (!progress.path.empty()) {
          ++named;
          const DecodedPng png = read_png(progress.path);
          EXPECT_EQ(png.width, 312u);
          EXPECT_EQ(png.height, 216u);
        }
        EXPECT_GE(progress.hold_length, kMinHeldPacks);
        EXPECT_TRUE(buckets.contains(progress.hold_length)) << line;
      }
      const auto files = std::distance(std::filesystem::directory_iterator(dir.path()),
                                       std::filesystem::directory_iterator());
      // A stray file makes the folder's count too high, and two lines naming the same file make it
      // too low.
      EXPECT_EQ(static_cast<std::size_t>(files), named);
    }
  }
}

}  // namespace
}  // namespace tilegrab::testing
