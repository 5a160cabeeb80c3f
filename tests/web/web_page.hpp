// web_page.hpp - the web player served to headless Chromium, and the pictures it should show
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/browser.hpp"
#include "support/corpus.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {

// web/dist/, where scripts/build-web.sh puts the page, its module and tilegrab.wasm.
std::string web_dist_dir();

// Whether the page's files are there.
bool web_player_built();

// A folder served to the page: the web player's files and the songs and sounds of a test,
// as links or files of its own; the shots and notes of a run go to shots/ inside it.
class PlayerFolder {
 public:
  PlayerFolder();

  // `name` in the folder, a link to `target`.
  void link(const std::string& name, const std::string& target) const;
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Runs `script`, a browser script of tests/web/, against the folder, served with byte ranges
  // or without, in `browser` ("chromium" or "firefox").
  RunResult browse(const std::string& script, const std::vector<std::string>& arguments,
                   const std::string& viewport = "800x600", bool byte_ranges = true,
                   const std::string& browser = "chromium") const;

  // shots/NAME.png of the last run, read with libpng.
  DecodedPng shot(const std::string& name) const;
  // The lines of shots/FILE (the notes a script writes).
  std::vector<std::string> notes(const std::string& file) const;

 private:
  TempDir dir_;
};

// The whole packs of the song at `path`.
std::size_t song_packs(const std::string& path);

// The packs played at a time given in whole microseconds: floor(300 t).
constexpr std::size_t packs_at_microseconds(std::uint64_t microseconds) {
  return static_cast<std::size_t>(microseconds * 3 / 10'000);
}

// The same for a media element's currentTime as the page reads it: media clocks count whole
// microseconds, which the nearest double stands for.
std::size_t packs_at_seconds(double seconds);

// Whole microseconds written as seconds, "12.345678".
std::string seconds_text(std::uint64_t microseconds);

// A tone a second longer than `song`, made with ffmpeg, so that the last screen can be seen to
// stay on after the last pack; `sound`'s extension says its format.
void make_sound_for(const std::string& song, const std::string& sound);

// tilegrab's snapshot of `song` after `packs` packs in `mode` ("cdg" or "cdeg"), read with libpng.
DecodedPng tilegrab_snapshot(const std::string& song, std::size_t packs, const std::string& mode);

struct SnapshotOf {
  std::string song;
  std::size_t packs;
  std::string mode;
};

// The snapshots of all of `wanted`, in order, several runs of tilegrab at a time (which matters
// where each runs under valgrind).
std::vector<DecodedPng> tilegrab_snapshots(const std::vector<SnapshotOf>& wanted);

// "" when `shot` is `screen` scaled by one whole number both ways, every pixel a square block of
// its colour; else the first difference, in words.
std::string scaled_difference(const DecodedPng& shot, const DecodedPng& screen);

// "" when `shot`, a viewport, holds `screen` at 1:1 in its top left corner and one colour all
// around it; else the first difference, in words.
std::string still_difference(const DecodedPng& shot, const DecodedPng& screen);

}  // namespace tilegrab::testing

// Skips the current test where web/dist/ has not been built, or fails it where CI is set, as for
// the corpus: CI cannot pass by skipping the web player's tests.
#define TILEGRAB_SKIP_WITHOUT_WEB_PLAYER()                                       \
  do {                                                                           \
    if (!::tilegrab::testing::web_player_built()) {                              \
      if (::tilegrab::testing::corpus_required()) {                              \
        FAIL() << "no web player in " << ::tilegrab::testing::web_dist_dir()     \
               << ", and CI is set: scripts/build-web.sh must have built it";    \
      }                                                                          \
      GTEST_SKIP() << "no web player in " << ::tilegrab::testing::web_dist_dir() \
                   << " (scripts/build-web.sh)";                                 \
    }                                                                            \
  } while (false)
