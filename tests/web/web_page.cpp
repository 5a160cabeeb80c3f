// web_page.cpp - the web player served to headless Chromium, and the pictures it should show
#include "web_page.hpp"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>

#include "decoder/pack.hpp"

namespace tilegrab::testing {
namespace {

// The page's own files; web/dist/ holds more, which the folder links too.
constexpr const char* kPlayerFiles[] = {"index.html", "player.js", "tilegrab.js", "tilegrab.wasm"};

// Equality compares the three colour channels and nothing else, so two pixels that differ only in
// alpha count as the same.
struct Rgb8 {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb8&) const = default;
};

// The count comes from the buffer's length: a 312x216 image of 202,176 bytes has 3 channels, one
// of 269,568 bytes has 4. The image must have a nonzero area, and the width is widened first so
// that the product is computed in std::size_t.
std::size_t channels(const DecodedPng& image) {
  return image.pixels.size() / (std::size_t{image.width} * image.height);
}

// Takes rows as packed without padding and reads the first three bytes of the pixel, so an image
// needs at least 3 channels. Nothing here checks x and y; callers keep them below the width and
// height.
Rgb8 pixel(const DecodedPng& image, std::size_t x, std::size_t y) {
  const std::size_t at = channels(image) * (y * image.width + x);
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

std::string describe(const Rgb8& color) {
  std::ostringstream text;
  // The int conversions matter: a std::uint8_t would be streamed as a character rather than a
  // number.
  text << "(" << int{color.red} << "," << int{color.green} << "," << int{color.blue} << ")";
  return text.str();
}

std::string size_of(const DecodedPng& image) {
  return std::to_string(image.width) + "x" + std::to_string(image.height);
}

}  // namespace

std::string web_dist_dir() {
  return TILEGRAB_WEB_DIST_DIR;
}

bool web_player_built() {
  for (const char* name : kPlayerFiles) {
    if (!file_exists(web_dist_dir() + "/" + name)) {
      return false;
    }
  }
  return true;
}

PlayerFolder::PlayerFolder() {
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(web_dist_dir())) {
    link(entry.path().filename().string(), entry.path().string());
  }
}

// A symlink cannot replace an existing entry, so a name already in the folder throws. The target
// is stored as given, and a relative one would resolve from the link's own folder rather than the
// working directory.
void PlayerFolder::link(const std::string& name, const std::string& target) const {
  if (::symlink(target.c_str(), file(name).c_str()) != 0) {
    throw std::runtime_error("cannot link " + file(name));
  }
}

// The folder itself is the served root, and the script's output goes to its "shots" subfolder,
// where shot() and notes() look for it. The exit status is left to the caller to check.
RunResult PlayerFolder::browse(const std::string& script, const std::vector<std::string>& arguments,
                               const std::string& viewport, bool byte_ranges,
                               const std::string& browser) const {
  return run_browser_script({.root = dir_.path(),
                             .script = std::string(TILEGRAB_WEB_TESTS_DIR) + "/" + script,
                             .out_dir = file("shots"),
                             .arguments = arguments,
                             .viewport = viewport,
                             .byte_ranges = byte_ranges,
                             .browser = browser});
}

DecodedPng PlayerFolder::shot(const std::string& name) const {
  return read_png(file("shots/" + name + ".png"));
}

// A file that cannot be opened gives an empty list rather than an error, so callers check the
// number of notes they expect.
std::vector<std::string> PlayerFolder::notes(const std::string& name) const {
  std::ifstream in(file("shots/" + name));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::size_t song_packs(const std::string& path) {
  return pack_count(read_file(path));
}

// Rounding to whole microseconds comes before counting packs: 0.57 s becomes 570,000, which is
// pack 171, while the double 0.57 times 300 falls just below it. Zero, negative and NaN times give
// 0.
std::size_t packs_at_seconds(double seconds) {
  constexpr double kMicrosecondsPerSecond = 1e6;
  return seconds > 0 ? packs_at_microseconds(static_cast<std::uint64_t>(
                           std::llround(seconds * kMicrosecondsPerSecond)))
                     : 0;
}

std::string seconds_text(std::uint64_t microseconds) {
  constexpr std::uint64_t kPerSecond = 1'000'000;
  std::string fraction = std::to_string(microseconds % kPerSecond);
  // The remainder has at most six digits, so the padding count cannot go below zero; 1,234
  // microseconds become "0.001234".
  fraction.insert(0, 6 - fraction.size(), '0');
  return std::to_string(microseconds / kPerSecond) + "." + fraction;
}

void make_sound_for(const std::string& song, const std::string& sound) {
  // At 300 packs a second, the extra second lets a test seek past the last pack while there is
  // still sound.
  const double seconds = static_cast<double>(song_packs(song)) / 300.0 + 1.0;
  const RunResult made =
      run_program("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=" + std::to_string(seconds), "-ac", "1",
                             "-ar", "8000", sound});
  if (made.exit_status != 0) {
    throw std::runtime_error("ffmpeg could not make " + sound + ": " + made.stderr_text);
  }
}

DecodedPng tilegrab_snapshot(const std::string& song, std::size_t packs, const std::string& mode) {
  // Each call has its own folder, so snapshots made at the same time cannot overwrite each other;
  // the PNG is read before the folder goes out of scope.
  const TempDir dir;
  const std::string png = dir.file("snapshot.png");
  const RunResult run = run_tilegrab({song, png, std::to_string(packs), mode});
  if (run.exit_status != 0) {
    throw std::runtime_error("tilegrab " + song + " " + std::to_string(packs) + " " + mode +
                             " failed: " + run.stderr_text);
  }
  return read_png(png);
}

std::vector<DecodedPng> tilegrab_snapshots(const std::vector<SnapshotOf>& wanted) {
  constexpr std::size_t kRunsAtOnce = 8;
  std::vector<DecodedPng> snapshots;
  for (std::size_t first = 0; first < wanted.size(); first += kRunsAtOnce) {
    std::vector<std::future<DecodedPng>> runs;
    for (std::size_t index = first; index < std::min(first + kRunsAtOnce, wanted.size()); ++index) {
      // The index is captured by value because the loop goes on changing it. Futures are collected
      // in starting order, so results line up with `wanted`, and get() rethrows a failed run's
      // exception.
      runs.push_back(std::async(std::launch::async, [&wanted, index] {
        return tilegrab_snapshot(wanted[index].song, wanted[index].packs, wanted[index].mode);
      }));
    }
    for (std::future<DecodedPng>& run : runs) {
      snapshots.push_back(run.get());
    }
  }
  return snapshots;
}

std::string scaled_difference(const DecodedPng& shot, const DecodedPng& screen) {
  // Integer division rounds down, so the products are checked too: 936x648 over 312x216 gives 3
  // and passes, while a width of 700 gives 2 and fails as 624. A shot narrower than the screen
  // gives 0, caught before it is used as a divisor.
  const std::uint32_t scale = shot.width / screen.width;
  if (scale == 0 || shot.width != scale * screen.width || shot.height != scale * screen.height) {
    return "the shot is " + size_of(shot) + ", not a whole multiple of " + size_of(screen);
  }
  for (std::size_t y = 0; y < shot.height; ++y) {
    for (std::size_t x = 0; x < shot.width; ++x) {
      const Rgb8 expected = pixel(screen, x / scale, y / scale);
      if (pixel(shot, x, y) != expected) {
        return "at scale " + std::to_string(scale) + ", pixel " + std::to_string(x) + "," +
               std::to_string(y) + " is " + describe(pixel(shot, x, y)) + ", not " +
               describe(expected);
      }
    }
  }
  return "";
}

std::string still_difference(const DecodedPng& shot, const DecodedPng& screen) {
  // Both sides must be strictly larger, which guarantees that the bottom right pixel sampled below
  // lies outside the screen.
  if (shot.width <= screen.width || shot.height <= screen.height) {
    return "the viewport, " + size_of(shot) + ", leaves no room around " + size_of(screen);
  }
  // That corner sets the background colour, so the check asks for one uniform surround without
  // fixing which colour it is.
  const Rgb8 around = pixel(shot, shot.width - 1, shot.height - 1);
  for (std::size_t y = 0; y < shot.height; ++y) {
    for (std::size_t x = 0; x < shot.width; ++x) {
      const bool inside = x < screen.width && y < screen.height;
      const Rgb8 expected = inside ? pixel(screen, x, y) : around;
      if (pixel(shot, x, y) != expected) {
        return std::string(inside ? "on the screen" : "around the screen") + ", pixel " +
               std::to_string(x) + "," + std::to_string(y) + " is " + describe(pixel(shot, x, y)) +
               ", not " + describe(expected);
      }
    }
  }
  return "";
}

}  // namespace tilegrab::testing
