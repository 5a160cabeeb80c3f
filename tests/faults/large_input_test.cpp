// large_input_test.cpp - a pack file of 300 MB, an hour of sound and a song of three hours, made
// on the fly
//
// 12.5 million packs: a table load, ten thousand stretches of real-looking packs that each begin
// with a tile block, then a screen held for two million packs from pack 10000002 (a held-frame
// name of 8 digits), and a last stretch without changes. The histogram must count every hold, the
// held frame must be written under its full number, and neither run may hold more than a small
// part of the file, which is read a piece at a time. Neither the sound nor the song of a video is
// ever held whole.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/address_space.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kOk = 0;
constexpr std::uint64_t kStretches = 10'000;
constexpr std::uint64_t kStretchPacks = 1'000;  // a tile block, then packs that change nothing
constexpr std::uint64_t kLongHold = 2'000'000;
constexpr std::uint64_t kTotalPacks = 12'500'000;
constexpr std::uint64_t kLongHoldStart = 1 + kStretches * kStretchPacks + 1;  // 10000002
constexpr std::uint64_t kFinalHold = kTotalPacks - (kLongHoldStart + kLongHold + 1);
constexpr std::uint64_t kFileBytes = kTotalPacks * kPackBytes;  // 300 MB, whole packets
constexpr std::uint64_t kBytesPerKilobyte = 1024;

constexpr std::uint8_t kPictureColor = 5;
constexpr std::uint8_t kLaterColor = 9;
const Rgb kBorderShown{8, 8, 248};   // palette entry 0, 4-bit (0, 0, 15)
const Rgb kPictureShown{248, 8, 8};  // palette entry 5, 4-bit (15, 0, 0)
constexpr std::size_t kPicturePixels = 288 * 192;
constexpr std::size_t kFramePixels = 312 * 216;

// A tile block on screen, then packs a disc carries between changes: empty packs, a repeated
// border colour, a scroll that moves nothing, a tile block on a channel that is off, a graphics
// pack under a foreign command byte and an extended pack (not decoded in mode cdg).
PackStream stretch() {
  TileBlockFields drawn{.color0 = 1, .color1 = 2, .row = 3, .column = 4, .pattern = kFullPattern};
  TileBlockFields muted = drawn;
  muted.channel = 5;
  PackBytes foreign = tile_block(drawn);
  foreign[0] = 0x19;  // neither graphics nor extended, P and Q bits or not
  const std::vector<PackBytes> quiet{border_preset(0), scroll_copy({}), tile_block(muted), foreign,
                                     memory_control(3, 0)};
  PackStream packs;
  packs.add(tile_block(drawn));
  for (std::uint64_t index = 1; index < kStretchPacks; ++index) {
    packs.add(index % 10 == 0 ? quiet[(index / 10) % quiet.size()] : empty_pack());
  }
  return packs;
}

void write_empty_packs(std::ofstream& file, std::uint64_t count) {
  constexpr std::uint64_t kChunkPacks = 1 << 16;
  const std::vector<char> chunk(kChunkPacks * kPackBytes, 0);
  for (std::uint64_t left = count; left > 0;) {
    const std::uint64_t packs = std::min(left, kChunkPacks);
    file.write(chunk.data(), static_cast<std::streamsize>(packs * kPackBytes));
    left -= packs;
  }
}

void write_pack(std::ofstream& file, const PackBytes& pack) {
  file.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
}

void write_large_input(const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  EightColors colors{};
  colors[0] = Rgb{0, 0, 15};
  colors[kPictureColor] = Rgb{15, 0, 0};
  write_pack(file, load_color_table_low(colors));
  const PackStream one_stretch = stretch();
  for (std::uint64_t index = 0; index < kStretches; ++index) {
    file.write(reinterpret_cast<const char*>(one_stretch.bytes().data()),
               static_cast<std::streamsize>(one_stretch.bytes().size()));
  }
  write_pack(file, memory_preset(kPictureColor));
  write_empty_packs(file, kLongHold);
  write_pack(file, memory_preset(kLaterColor));
  write_empty_packs(file, kFinalHold);
  ASSERT_TRUE(file.flush()) << "cannot write " << path;
  ASSERT_EQ(static_cast<std::uint64_t>(file.tellp()), kFileBytes);
}

// The largest resident set of any child waited for so far, in bytes.
std::uint64_t children_peak_memory() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * kBytesPerKilobyte;
}

// Room for the program itself, its frames and a few pieces of 1.5 MiB of the file (some 10 MB, and
// twice that under AddressSanitizer); a sixth of the file would not fit.
constexpr std::uint64_t kMemoryLimit = std::uint64_t{48} << 20;

std::size_t count_pixels(const std::vector<std::uint8_t>& pixels, const Rgb& color) {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset + 2 < pixels.size(); offset += 3) {
    count += pixels[offset] == color.red && pixels[offset + 1] == color.green &&
             pixels[offset + 2] == color.blue;
  }
  return count;
}

class LargeInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    write_large_input(dir_->file("large.cdg"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};

TempDir* LargeInputTest::dir_ = nullptr;

TEST_F(LargeInputTest, HistogramCountsEveryHold) {
  const RunResult result = run_tilegrab({"large.cdg", "--hold-histogram"}, dir_->path());
  EXPECT_EQ(result.exit_status, kOk);
  EXPECT_EQ(result.stderr_text,
            "Histogram {\n"
            "    buckets: {\n"
            "        0: 2,\n"
            "        999: 10000,\n"
            "        499997: 1,\n"
            "        2000000: 1,\n"
            "    },\n"
            "}\n");
  const std::uint64_t peak = children_peak_memory();
  std::printf("peak memory of the histogram run: %llu MB for a %llu MB file\n",
              static_cast<unsigned long long>(peak >> 20),
              static_cast<unsigned long long>(kFileBytes >> 20));
  EXPECT_LT(peak, kMemoryLimit);
}

TEST_F(LargeInputTest, HeldFrameBeyondTenMillionPacksHasItsFullNumber) {
  const RunResult result =
      run_tilegrab({"large.cdg", "out", "--held-frames", "1000000"}, dir_->path());
  EXPECT_EQ(result.exit_status, kOk);
  EXPECT_EQ(result.stderr_text, "\"out_10000002.png\" (held for 2000000 packs)\n");
  const DecodedPng frame = read_png(dir_->file("out_10000002.png"));
  EXPECT_EQ(count_pixels(frame.pixels, kPictureShown), kPicturePixels);
  EXPECT_EQ(count_pixels(frame.pixels, kBorderShown), kFramePixels - kPicturePixels);
  const std::uint64_t peak = children_peak_memory();
  std::printf("peak memory of the held-frame run: %llu MB for a %llu MB file\n",
              static_cast<unsigned long long>(peak >> 20),
              static_cast<unsigned long long>(kFileBytes >> 20));
  EXPECT_LT(peak, kMemoryLimit);
}

// Long runs of a short song and a short video. An hour of sound at 44.1 kHz, 317 MB as PCM,
// into a video of a one-second song: read as the video is written, copied as it is (Matroska
// holds PCM) or encoded as AAC (MP4 holds no PCM). A song of three hours, 78 MB of packs with a
// screen every ten minutes, read as its screens are encoded. Each fits in 256 MiB more address
// space than the shortest video in that container needs, and the run's peak memory stays far
// below the size of what it reads.
struct LongRunCase {
  const char* name;
  const char* output;
  const char* codec;  // of the video's sound; none for a video without sound
  std::uint64_t song_seconds;
};

constexpr std::uint64_t kSoundSeconds = 3600;
constexpr std::uint64_t kPacksPerSecond = 300;
constexpr std::uint64_t kSecondsBetweenScreens = 600;

// A first screen in red, then one of another colour every ten minutes, over empty packs.
void write_long_song(const std::string& path, std::uint64_t seconds) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t second = 0; second < seconds; second += kSecondsBetweenScreens) {
    const auto level = static_cast<std::uint8_t>(15 - second / kSecondsBetweenScreens % 16);
    write_pack(file, load_color_table_low(EightColors{Rgb{level, 0, 0}}));
    const std::uint64_t screen_seconds = std::min(kSecondsBetweenScreens, seconds - second);
    write_empty_packs(file, screen_seconds * kPacksPerSecond - 1);
  }
  ASSERT_TRUE(file.flush()) << "cannot write " << path;
}

// The first line ffprobe prints of `entries` of the file at `path`.
std::string probed(const std::string& path, const std::vector<std::string>& entries) {
  std::vector<std::string> arguments{"-v", "error"};
  arguments.insert(arguments.end(), entries.begin(), entries.end());
  arguments.insert(arguments.end(), {"-of", "csv=p=0", path});
  const std::string text = run_program("ffprobe", arguments).stdout_text;
  return text.substr(0, text.find('\n'));
}

void PrintTo(const LongRunCase& test, std::ostream* out) {
  *out << test.name;
}

class LongRun : public ::testing::TestWithParam<LongRunCase> {};

TEST_P(LongRun, FitsInLittleMemory) {
  if (kSanitized || binary_is_wrapped(tilegrab_video_binary())) {
    GTEST_SKIP() << "an address-space limit would bind the sanitizer or the wrapper";
  }
  const LongRunCase& test = GetParam();
  const std::string output = test.output;
  const std::string extension = output.substr(output.rfind('.'));
  const TempDir dir;
  write_long_song(dir.file("short.cdg"), 1);
  write_long_song(dir.file("song.cdg"), test.song_seconds);
  std::string sound_option = "--no-audio ";
  if (test.codec != nullptr) {
    const RunResult sound =
        run_program("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t",
                               std::to_string(kSoundSeconds), dir.file("sound.wav")});
    ASSERT_EQ(sound.exit_status, 0) << sound.stderr_text;
    sound_option = "--audio sound.wav ";
  }

  const std::string video = R"(exec "$TILEGRAB_VIDEO" )";
  const std::uint64_t shortest =
      smallest_startup_limit(video + "--no-audio short.cdg short" + extension, dir);
  constexpr std::uint64_t kMoreKilobytes = 256 * 1024;
  const RunResult result =
      run_shell_script("ulimit -v " + std::to_string(shortest + kMoreKilobytes) + " && " + video +
                           sound_option + "song.cdg " + output,
                       dir.path());
  ASSERT_EQ(result.exit_status, kOk) << result.stderr_text;
  const std::string codec =
      probed(dir.file(output), {"-select_streams", "a", "-show_entries", "stream=codec_name"});
  EXPECT_EQ(codec, test.codec != nullptr ? test.codec : "");
  const double seconds = test.codec != nullptr ? std::max(test.song_seconds, kSoundSeconds)
                                               : static_cast<double>(test.song_seconds);
  EXPECT_NEAR(std::stod(probed(dir.file(output), {"-show_entries", "format=duration"})), seconds,
              0.1);
  const std::uint64_t peak = children_peak_memory();
  std::printf("peak memory of the video runs so far: %llu MB\n",
              static_cast<unsigned long long>(peak >> 20));
  // Well under the 86 MB that an hour of the AAC alone would take if it were encoded whole
  // before the video is written, or the 78 MB of the song's packs read whole.
  constexpr std::uint64_t kSmallMemory = std::uint64_t{96} << 20;
  EXPECT_LT(peak, kSmallMemory);
}

constexpr std::uint64_t kThreeHours = 3 * 3600;

INSTANTIATE_TEST_SUITE_P(
    Inputs, LongRun,
    ::testing::Values(LongRunCase{"HourOfSoundCopied", "out.mkv", "pcm_s16le", 1},
                      LongRunCase{"HourOfSoundEncodedAsAac", "out.mp4", "aac", 1},
                      LongRunCase{"ThreeHourSong", "out.mkv", nullptr, kThreeHours}),
    [](const ::testing::TestParamInfo<LongRunCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tilegrab::testing
