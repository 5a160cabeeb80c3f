// still_view_test.cpp - index.html?cdg=URL&t=SECONDS&still shows tilegrab's snapshot at that time,
// alone and at 1:1 in the top left corner
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "web_page.hpp"

namespace tilegrab::testing {
namespace {

// Room around the 312 x 216 screen, which must stay the page's background.
constexpr const char* kViewport = "400x300";

struct StillCase {
  std::string song;   // a file of the served folder
  std::string time;   // the t parameter
  std::string mode;   // "" for the page's default, cdg
  std::size_t packs;  // the screen it must show: the snapshot after this many packs
};

// Opens every case in one browser run and checks each against its snapshot, which tilegrab
// makes meanwhile.
void expect_still_views(const PlayerFolder& folder, const std::vector<StillCase>& cases,
                        const std::string& browser = "chromium") {
  std::vector<std::string> pages;
  std::vector<SnapshotOf> snapshots;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const StillCase& still = cases[index];
    std::string query = "cdg=" + still.song + "&t=" + still.time + "&still";
    if (!still.mode.empty()) {
      query += "&mode=" + still.mode;
    }
    pages.push_back("page" + std::to_string(index) + "=" + query);
    snapshots.push_back(
        {folder.file(still.song), still.packs, still.mode.empty() ? "cdg" : still.mode});
  }
  std::future<std::vector<DecodedPng>> made =
      std::async(std::launch::async, tilegrab_snapshots, snapshots);
  const RunResult run = folder.browse("open_pages.mjs", pages, kViewport, true, browser);
  const std::vector<DecodedPng> screens = made.get();
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  // The harness fails a run whose page asked for anything outside the served folder.
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> notes = folder.notes("pages.txt");
  ASSERT_EQ(notes.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const StillCase& still = cases[index];
    SCOPED_TRACE(still.song + " at t=" + still.time + " " + still.mode);
    const std::string name = "page" + std::to_string(index);
    ASSERT_EQ(notes[index], name + "\tready\t" + std::to_string(still.packs) + "\t");
    EXPECT_EQ(still_difference(folder.shot(name), screens[index]), "");
  }
}

// A song whose border turns red with its 171st pack, at 0.57 s: a time that is a whole number
// of microseconds (570,000) and whose nearest double times 300 is just below 171.
std::vector<std::uint8_t> border_at_pack_171() {
  constexpr std::size_t kChangingPack = 170;
  constexpr std::size_t kPacks = 600;
  PackStream stream;
  stream.add(load_color_table_low({Rgb{0, 0, 0}, Rgb{15, 0, 0}}));
  stream.add_repeated(empty_pack(), kChangingPack - 1);
  stream.add(border_preset(1));
  stream.add_repeated(empty_pack(), kPacks - kChangingPack - 1);
  return stream.bytes();
}

TEST(StillView, ShowsTheSnapshotAtThatTimeAloneAtOneToOne) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  write_file(folder.file("border.cdg"), border_at_pack_171());
  const std::size_t demo_packs = song_packs(demo_sample_path());
  expect_still_views(folder, {
                                 {"demo.cdg", "0", "cdeg", 0},
                                 {"demo.cdg", "0.103333", "cdeg", 30},
                                 {"demo.cdg", "3.069999", "cdeg", 920},
                                 {"demo.cdg", "3.07", "cdeg", 921},
                                 {"demo.cdg", "6", "cdeg", 1800},
                                 {"demo.cdg", "12.345678", "cdeg", 3703},
                                 // From 15 s on the sample's screens differ between the modes.
                                 {"demo.cdg", "16.001234", "cdeg", 4800},
                                 {"demo.cdg", "16.001234", "cdg", 4800},
                                 {"demo.cdg", "16.001234", "", 4800},
                                 // Past the end, the last screen stays.
                                 {"demo.cdg", "99", "cdeg", demo_packs},
                                 {"border.cdg", "0.569999", "", 170},
                                 {"border.cdg", "0.57", "", 171},
                                 {"border.cdg", "0.570000", "", 171},
                             });
}

// Firefox ESR shows the same: a few moments in either mode, and either side of a screen change
// whose time's nearest double times 300 is just below its pack.
TEST(StillView, ShowsTheSnapshotInFirefox) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  write_file(folder.file("border.cdg"), border_at_pack_171());
  expect_still_views(folder,
                     {
                         {"demo.cdg", "3.07", "cdeg", 921},
                         {"demo.cdg", "16.001234", "cdeg", 4800},
                         {"demo.cdg", "16.001234", "cdg", 4800},
                         {"border.cdg", "0.569999", "", 170},
                         {"border.cdg", "0.57", "", 171},
                     },
                     "firefox");
}

// Four moments of every song of the corpus, in both modes at one of them.
TEST(StillView, ShowsTheSnapshotAtThatTimeOnTheCorpus) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  std::vector<StillCase> cases;
  for (const std::string& path : corpus_files()) {
    const std::string name = path.substr(path.rfind('/') + 1);
    folder.link(name, path);
    const std::uint64_t packs = song_packs(path);
    // A pack lasts 3333 1/3 microseconds: the length in whole microseconds, rounded up.
    const std::uint64_t length = (packs * 10'000 + 2) / 3;
    for (const std::uint64_t quarter : {1, 2, 3}) {
      const std::uint64_t microseconds = length * quarter / 4 + 1'234;
      cases.push_back(
          {name, seconds_text(microseconds), "cdg", packs_at_microseconds(microseconds)});
    }
    cases.push_back({name, seconds_text(length / 2), "cdeg", packs_at_microseconds(length / 2)});
    cases.push_back({name, seconds_text(length), "", static_cast<std::size_t>(packs)});
  }
  expect_still_views(folder, cases);
}

}  // namespace
}  // namespace tilegrab::testing
