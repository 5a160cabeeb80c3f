// new_user_test.cpp - what a new user runs into first: a seek onto a pack boundary, a server
// without byte ranges, the page opened from disk, the page without the network
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "web_page.hpp"

namespace tilegrab::testing {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) {
    fields.push_back(field);
  }
  return fields;
}

// Seeks onto the first pack of a screen show that screen, though browsers read the time back a
// few microseconds below it: every hundredth of a second starts a pack (3 of them), here at 60
// places of the sample, and at the start time of the address (t=), on a corpus song too.
TEST(NewUser, ASeekOntoAPackBoundaryShowsThatPack) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  make_sound_for(demo_sample_path(), folder.file("tone.wav"));
  std::mt19937 random(20270104);
  const std::uint64_t hundredths = song_packs(demo_sample_path()) / 3;
  std::uniform_int_distribution<std::uint64_t> pick(1, hundredths - 1);
  std::vector<std::string> steps{"open:cdg=demo.cdg&audio=tone.wav&t=3.07", "note:start"};
  std::vector<std::uint64_t> expected{921};
  for (int seek = 0; seek < 60; ++seek) {
    const std::uint64_t at = pick(random);
    steps.push_back("seek:" + seconds_text(at * 10'000));
    steps.push_back("note:" + std::to_string(at));
    expected.push_back(3 * at);
  }
  const bool corpus = file_exists(corpus_dir() + "/sample_project_04.cdg");
  if (corpus) {
    folder.link("project.cdg", corpus_dir() + "/sample_project_04.cdg");
    make_sound_for(folder.file("project.cdg"), folder.file("project.wav"));
    steps.insert(steps.end(), {"open:cdg=project.cdg&audio=project.wav&t=33.05", "note:corpus"});
    expected.push_back(9915);
  }
  const RunResult run = folder.browse("play_steps.mjs", steps);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> notes = folder.notes("steps.txt");
  ASSERT_EQ(notes.size(), expected.size());
  for (std::size_t index = 0; index < notes.size(); ++index) {
    EXPECT_EQ(words(notes[index]).at(3), std::to_string(expected[index])) << notes[index];
  }
}

// Served by a server that does not serve byte ranges (as Python's http.server), a sound given by
// its address still seeks: the page fetches it whole.
TEST(NewUser, ASoundFromAServerWithoutByteRangesSeeks) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  make_sound_for(demo_sample_path(), folder.file("tone.wav"));
  const RunResult run = folder.browse(
      "play_steps.mjs", {"open:cdg=demo.cdg&audio=tone.wav", "seek:12", "note:sought"}, "800x600",
      false);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> note = words(folder.notes("steps.txt").at(0));
  EXPECT_EQ(note.at(2), "12");
  EXPECT_EQ(note.at(3), "3600");
}

// Opened from disk, where browsers run no module, the page says how to serve it.
TEST(NewUser, ThePageOpenedFromDiskSaysHowToServeIt) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  const RunResult run = folder.browse("play_steps.mjs", {"disk"});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(folder.notes("steps.txt").at(0),
            "disk The player must be served over HTTP: browsers do not run its module from a "
            "file on disk. In the folder of index.html, run \"python3 -m http.server 8000\" (or "
            "any static file server), then open http://localhost:8000/");
}

// Once loaded, the page opens and plays without the network: its service worker serves its files.
TEST(NewUser, TheLoadedPageWorksWithoutTheNetwork) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  const RunResult run =
      folder.browse("play_steps.mjs", {"open:", "worker", "reload", "offline:on", "reload",
                                       "choose:" + demo_sample_path(), "seek:6", "shot:offline"});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> notes = folder.notes("steps.txt");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "choose ready ");
  EXPECT_EQ(words(notes[1]).at(3), "1800") << notes[1];
  EXPECT_EQ(
      scaled_difference(folder.shot("offline"), tilegrab_snapshot(demo_sample_path(), 1800, "cdg")),
      "");
}

// Every file of the page (its modules, its WebAssembly, the files it ships beside them) is kept by
// its service worker: offline, each is still served. The npm package beside them is not the page's,
// and the browser keeps the service worker itself.
TEST(NewUser, EveryFileOfThePageIsServedOffline) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const std::filesystem::path dist = web_dist_dir();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    const std::string name = std::filesystem::relative(entry.path(), dist).generic_string();
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && name.rfind("package/", 0) != 0 && name != "service-worker.js" &&
        (extension == ".html" || extension == ".js" || extension == ".wasm")) {
      files.push_back(name);
    }
  }
  ASSERT_GT(files.size(), 3u);
  std::string list;
  for (const std::string& name : files) {
    list += (list.empty() ? "" : ",") + name;
  }
  const PlayerFolder folder;
  const RunResult run =
      folder.browse("play_steps.mjs", {"open:", "worker", "offline:on", "fetch:" + list});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  EXPECT_EQ(folder.notes("steps.txt").at(0), "fetch") << "not kept for offline use";
}

}  // namespace
}  // namespace tilegrab::testing
