// zipped_song_test.cpp - a zipped song gives tilegrab's outputs byte for byte as its .cdg does
//
// The archives are made by Info-ZIP's zip, as users have them: compressed or stored, the .cdg at
// the top or in folders, its extension in either case, beside its MP3, other files and the
// metadata macOS adds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/corpus.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace tilegrab::testing {
namespace {

struct ArchiveLayout {
  const char* name;
  std::string member;  // where the .cdg lies in the archive
  std::vector<std::string> zip_options;
};

void PrintTo(const ArchiveLayout& layout, std::ostream* out) {
  *out << layout.name;
}

// What each operation of tilegrab writes and prints for one input.
struct Outputs {
  std::vector<std::uint8_t> snapshot;
  std::string held_lines;
  std::map<std::string, std::vector<std::uint8_t>> held_frames;
  std::string histogram;
};

std::map<std::string, std::vector<std::uint8_t>> files_in(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return files;
}

// Every operation on `input`, the outputs under `folder` (the held frames in folder/frames/).
Outputs outputs_of(const std::string& input, const std::string& folder) {
  Outputs outputs;
  std::filesystem::create_directory(folder + "/frames");
  const RunResult snapshot = run_tilegrab({input, "snapshot.png", "1800", "cdeg"}, folder);
  EXPECT_EQ(snapshot.exit_status, 0) << snapshot.stderr_text;
  outputs.snapshot = read_file(folder + "/snapshot.png");
  const RunResult held = run_tilegrab({input, "frames/x", "--held-frames", "150", "cdeg"}, folder);
  EXPECT_EQ(held.exit_status, 0) << held.stderr_text;
  outputs.held_lines = held.stderr_text;
  outputs.held_frames = files_in(folder + "/frames");
  const RunResult histogram = run_tilegrab({input, "--hold-histogram"}, folder);
  EXPECT_EQ(histogram.exit_status, 0) << histogram.stderr_text;
  outputs.histogram = histogram.stderr_text;
  return outputs;
}

void expect_same(const Outputs& zipped, const Outputs& plain) {
  EXPECT_TRUE(zipped.snapshot == plain.snapshot) << "the snapshots differ";
  EXPECT_EQ(zipped.held_lines, plain.held_lines);
  EXPECT_EQ(zipped.held_frames.size(), plain.held_frames.size());
  EXPECT_TRUE(zipped.held_frames == plain.held_frames) << "the held frames differ";
  EXPECT_EQ(zipped.histogram, plain.histogram);
}

class ZippedSong : public ::testing::TestWithParam<ArchiveLayout> {};

TEST_P(ZippedSong, GivesTheOutputsOfItsCdg) {
  const ArchiveLayout& layout = GetParam();
  const TempDir dir;
  const std::vector<std::uint8_t> song = read_file(demo_sample_path());
  const std::filesystem::path member = std::filesystem::path(dir.path()) / "pack" / layout.member;
  std::filesystem::create_directories(member.parent_path());
  write_file(member.string(), song);
  // Beside it: a sound that is no sound (tilegrab never reads it), a text, and macOS's copy of
  // the .cdg's metadata, which is no second .cdg.
  const std::string pack = dir.path() + "/pack";
  write_file(pack + "/Song.mp3", std::vector<std::uint8_t>(1000, 0x55));
  write_file(pack + "/notes.txt", std::vector<std::uint8_t>{'h', 'i'});
  std::filesystem::create_directories(pack + "/__MACOSX");
  write_file(pack + "/__MACOSX/._" + member.filename().string(), std::vector<std::uint8_t>(96));
  std::vector<std::string> arguments{"-q", "-r"};
  arguments.insert(arguments.end(), layout.zip_options.begin(), layout.zip_options.end());
  arguments.insert(arguments.end(), {"../song.zip", "."});
  run_zip(pack, arguments);
  write_file(dir.file("song.cdg"), song);

  std::filesystem::create_directory(dir.file("plain"));
  std::filesystem::create_directory(dir.file("zipped"));
  expect_same(outputs_of("../song.zip", dir.file("zipped")),
              outputs_of("../song.cdg", dir.file("plain")));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ZippedSong,
    ::testing::Values(ArchiveLayout{"Deflated", "Song.cdg", {}},
                      ArchiveLayout{"Stored", "Song.cdg", {"-0"}},
                      ArchiveLayout{"UpperCaseInFolders", "Karaoke/Artist/SONG.CDG", {}}),
    [](const auto& test) { return std::string(test.param.name); });

// Every real song, zipped, decodes to its histogram and its last screen.
TEST(ZippedCorpus, EverySongGivesTheHistogramAndLastScreenOfItsCdg) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  for (const std::string& cdg : corpus_files()) {
    SCOPED_TRACE(cdg);
    const TempDir dir;
    run_zip(dir.path(), {"-q", "-j", "song.zip", cdg});
    const std::string last_pack = std::to_string(std::filesystem::file_size(cdg) / 24);
    for (const std::string& input : {cdg, dir.file("song.zip")}) {
      const std::string name = input == cdg ? "plain" : "zipped";
      const RunResult snapshot =
          run_tilegrab({input, name + ".png", last_pack, "cdeg"}, dir.path());
      EXPECT_EQ(snapshot.exit_status, 0) << snapshot.stderr_text;
    }
    EXPECT_TRUE(read_file(dir.file("zipped.png")) == read_file(dir.file("plain.png")));
    EXPECT_EQ(run_tilegrab({dir.file("song.zip"), "--hold-histogram"}).stderr_text,
              run_tilegrab({cdg, "--hold-histogram"}).stderr_text);
  }
}

}  // namespace
}  // namespace tilegrab::testing
