// package_test.cpp - the decoder's npm package, installed from its packed tarball into an empty
// folder, draws tilegrab's snapshot in headless Chromium and tells the holds tilegrab counts; it
// and the page say the project's version
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "web_page.hpp"

namespace tilegrab::testing {
namespace {

// web/dist/tilegrab-VERSION.tgz, which scripts/build-web.sh packs; "" where there is none.
std::string packed_tarball() {
  // Directory order is unspecified, so the name returned is predictable only while the folder
  // holds a single matching tarball.
  for (const auto& entry : std::filesystem::directory_iterator(web_dist_dir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("tilegrab-") && name.ends_with(".tgz")) {
      return entry.path().string();
    }
  }
  return "";
}

// "LENGTH:COUNT ..." of tilegrab's --hold-histogram for `song` in `mode`.
std::string tilegrab_histogram(const std::string& song, const std::string& mode) {
  const RunResult run = run_tilegrab({song, "--hold-histogram", mode});
  // An EXPECT rather than an ASSERT, because gtest's fatal assertions need a function returning
  // void; after a failed run the parsing below still goes ahead.
  EXPECT_EQ(run.exit_status, 0) << run.stderr_text;
  std::istringstream in(run.stderr_text);  // where tilegrab writes the histogram
  std::string pairs;
  for (std::string line; std::getline(in, line);) {
    // Only lines with a colon and without the word "buckets" count as histogram rows; headings and
    // summary text drop out here.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || line.find("buckets") != std::string::npos) {
      continue;
    }
    // A row such as "   12: 34, ..." becomes "12:34": leading spaces go, the colon and the one
    // space after it are stepped over, and the count ends at the comma. A row without a comma
    // would make erase throw std::out_of_range, so the format tilegrab prints matters here.
    const std::string length =
        line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
    std::string count = line.substr(colon + 2);
    count.erase(count.find(','));
    pairs += (pairs.empty() ? "" : " ") + length + ":" + count;
  }
  return pairs;
}

TEST(DecoderPackage, InstalledFromItsTarballDrawsTheSnapshotAndTellsTheHolds) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const std::string tarball = packed_tarball();
  ASSERT_NE(tarball, "") << "no tilegrab-*.tgz in " << web_dist_dir();
  const TempDir app;
  // With --offline npm cannot reach the registry, so the install does not depend on the network.
  const RunResult installed =
      run_program("npm", {"install", "--prefix", app.path(), "--no-audit", "--no-fund", "--offline",
                          "--loglevel=error", tarball});
  ASSERT_EQ(installed.exit_status, 0) << installed.stderr_text;
  const std::string page = "<!doctype html><canvas id=c width=312 height=216></canvas>";
  write_file(app.file("page.html"),
             {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()});
  ::symlink(demo_sample_path().c_str(), app.file("Song.cdg").c_str());
  const std::string tone = app.file("Song.mp3");
  make_sound_for(demo_sample_path(), tone);
  // The folder is passed as $0, which spares quoting it inside the script. zip follows the
  // symlink, so the archive holds the song's bytes, not a link.
  const RunResult zipped =
      run_program("sh", {"-c", "cd \"$0\" && zip -q song.zip Song.cdg Song.mp3", app.path()});
  ASSERT_EQ(zipped.exit_status, 0) << zipped.stderr_text;

  // The bare song is drawn after 4800 packs (16 s at 300 packs a second) and has no sound, noted
  // as "-"; the zip is drawn after 1800 (6 s) and must name the sound packed with it.
  for (const auto& [song, packs, mode, sound] : {std::tuple{"Song.cdg", 4800, "cdeg", "-"},
                                                 std::tuple{"song.zip", 1800, "cdg", "Song.mp3"}}) {
    SCOPED_TRACE(song);
    const RunResult run =
        run_browser_script({.root = app.path(),
                            .script = std::string(TILEGRAB_WEB_TESTS_DIR) + "/package_page.mjs",
                            .out_dir = app.file("shots"),
                            .arguments = {song, std::to_string(packs), mode}});
    TILEGRAB_SKIP_WITHOUT_BROWSER(run);
    ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    EXPECT_EQ(scaled_difference(read_png(app.file("shots/screen.png")),
                                tilegrab_snapshot(demo_sample_path(), packs, mode)),
              "");
    // A file that cannot be opened yields no lines, so the size check below stops the test before
    // any line is indexed.
    const std::vector<std::string> notes = [&] {
      std::ifstream in(app.file("shots/package.txt"));
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
      }
      return lines;
    }();
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0], std::to_string(song_packs(demo_sample_path())));
    // The duration has gone through text, hence a tolerance instead of equality.
    EXPECT_NEAR(std::stod(notes[1]), song_packs(demo_sample_path()) / 300.0, 1e-9);
    EXPECT_EQ(notes[2], sound);
    // The histogram is asked for without a pack count, so it does not vary with the pack at which
    // the picture is taken.
    EXPECT_EQ(notes[3], tilegrab_histogram(demo_sample_path(), mode));
    EXPECT_EQ(notes[4], TILEGRAB_PROJECT_VERSION);
  }
}

// The tarball, its package and the page say the project's version, which CMakeLists.txt's
// project() line alone sets.
TEST(DecoderPackage, TheTarballAndThePageSayTheProjectsVersion) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const std::string version = TILEGRAB_PROJECT_VERSION;
  // With no tarball the file name is empty, and this check fails while the ones below still run.
  EXPECT_EQ(std::filesystem::path(packed_tarball()).filename(), "tilegrab-" + version + ".tgz");
  const std::vector<std::uint8_t> manifest = read_file(web_dist_dir() + "/package/package.json");
  // The manifest is searched as plain text, so the single space after the colon is part of what
  // must match.
  EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("\"version\": \"" + version + "\""),
            std::string::npos);
  const PlayerFolder folder;
  const RunResult run = folder.browse("play_steps.mjs", {"open:", "text:#version"});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(folder.notes("steps.txt"), std::vector<std::string>{"text tilegrab " + version});
}

}  // namespace
}  // namespace tilegrab::testing
