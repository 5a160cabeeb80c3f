// file_kind_test.cpp - files that plainly are of another kind are known by their first bytes, no
// real .cdg file is taken for one, and a rip is told from bytes that do not read as packs
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "input/file_kind.hpp"
#include "support/corpus.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab {
namespace {

using testing::TempDir;
using namespace std::string_view_literals;

// Checks file_kind_of from three sides: files that FFmpeg encodes on the spot, byte strings built
// by hand, and real .cdg files. Each encoded case adds its options to a common ffmpeg command,
// which writes one file into a fresh temporary folder; the test reads it back and compares its
// kind. The hand-made strings probe the edges, such as a mark cut short or an MP3 frame without a
// successor. The .cdg files must come out as unknown.
struct EncodedCase {
  const char* name;
  // The last entry has to be the bare output name, because the test takes it from the end of the
  // argument list to find what ffmpeg wrote.
  std::vector<std::string> ffmpeg_options;  // the source, the encoder, the output file last
  FileKind kind;
};

// GoogleTest finds this overload through the argument's type, so it must stay in the namespace of
// EncodedCase; without it a failure would print the struct's raw bytes.
void PrintTo(const EncodedCase& test, std::ostream* out) {
  *out << test.name;
}

const std::vector<std::string> kTone{"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3"};
// The color source has no end of its own; -frames:v 1 is what makes ffmpeg stop after one picture.
const std::vector<std::string> kPicture{"-f",        "lavfi", "-i", "color=red:size=16x16",
                                        "-frames:v", "1"};

// Works on a copy, so the shared kTone and kPicture stay unchanged for the next case. The source
// goes first because ffmpeg applies options that follow an input to the output named after them.
std::vector<std::string> with(const std::vector<std::string>& source,
                              const std::vector<std::string>& rest) {
  std::vector<std::string> options = source;
  options.insert(options.end(), rest.begin(), rest.end());
  return options;
}

class EncodedFile : public ::testing::TestWithParam<EncodedCase> {};

// What FFmpeg's muxers write, as users get such files from their tools.
TEST_P(EncodedFile, IsKnownByItsFirstBytes) {
  const EncodedCase& test = GetParam();
  const TempDir dir;
  std::vector<std::string> arguments{"-v", "error", "-y"};
  arguments.insert(arguments.end(), test.ffmpeg_options.begin(), test.ffmpeg_options.end());
  const testing::RunResult made = testing::run_program("ffmpeg", arguments, dir.path());
  // Stops here if ffmpeg fails, for instance when its build lacks an encoder such as libvorbis,
  // since there is then no output worth judging.
  ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
  const std::vector<std::uint8_t> bytes = testing::read_file(dir.file(arguments.back()));
  EXPECT_EQ(file_kind_of(bytes), test.kind) << file_kind_name(file_kind_of(bytes));
}

// Mp3FramesOnly turns off the ID3v2 tag and the Xing header, so the file opens with an ordinary
// audio frame. At 22050 Hz the frames are MPEG-2 ones, whose length follows a different formula.
// Layer II counts as mp3 too. The case names become part of the test names, so they must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    FfmpegOutputs, EncodedFile,
    ::testing::Values(
        EncodedCase{"Mp3WithId3Tag", with(kTone, {"a.mp3"}), FileKind::mp3},
        EncodedCase{"Mp3FramesOnly",
                    with(kTone, {"-id3v2_version", "0", "-write_xing", "0", "a.mp3"}),
                    FileKind::mp3},
        EncodedCase{
            "Mp3At22kHz",
            with(kTone, {"-ar", "22050", "-id3v2_version", "0", "-write_xing", "0", "a.mp3"}),
            FileKind::mp3},
        EncodedCase{"MpegLayer2", with(kTone, {"-c:a", "mp2", "a.mp2"}), FileKind::mp3},
        EncodedCase{"AacInAdts", with(kTone, {"-c:a", "aac", "-f", "adts", "a.aac"}),
                    FileKind::aac},
        EncodedCase{"Wav", with(kTone, {"a.wav"}), FileKind::wav},
        EncodedCase{"Aiff", with(kTone, {"a.aiff"}), FileKind::aiff},
        EncodedCase{"OggVorbis", with(kTone, {"-c:a", "libvorbis", "a.ogg"}), FileKind::ogg},
        EncodedCase{"Flac", with(kTone, {"a.flac"}), FileKind::flac},
        EncodedCase{"M4a", with(kTone, {"-c:a", "aac", "a.m4a"}), FileKind::mp4},
        EncodedCase{"Matroska", with(kTone, {"a.mka"}), FileKind::matroska},
        EncodedCase{"WindowsMedia", with(kTone, {"-c:a", "wmav2", "a.wma"}), FileKind::asf},
        EncodedCase{"Png", with(kPicture, {"a.png"}), FileKind::png},
        EncodedCase{"Jpeg", with(kPicture, {"a.jpg"}), FileKind::jpeg},
        EncodedCase{"Gif", with(kPicture, {"a.gif"}), FileKind::gif}),
    [](const auto& test) { return std::string(test.param.name); });

// Pads with zero bytes up to length and never shortens the text, so the default 0 leaves it as it
// is. Text with a zero byte inside needs the sv suffix, as a plain literal would end at that byte.
std::vector<std::uint8_t> bytes_of(std::string_view text, std::size_t length = 0) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.resize(std::max(length, bytes.size()));
  return bytes;
}

// One MPEG-1 layer III frame header at 128 kbit/s and 44.1 kHz: 417 bytes to the next.
constexpr std::string_view kFrameHeader = "\xFF\xFB\x90\x00"sv;
// 144 * 128000 / 44100 = 417.96, rounded down because the header's padding bit is clear.
constexpr std::size_t kFrameBytes = 417;

TEST(FileKindOf, NeedsTheWholeMarkAndASecondFrame) {
  // 421 bytes: the whole first frame and just the four header bytes of the second, which must be
  // enough.
  std::vector<std::uint8_t> two_frames = bytes_of(kFrameHeader, kFrameBytes + 4);
  std::copy(kFrameHeader.begin(), kFrameHeader.end(), two_frames.begin() + kFrameBytes);
  EXPECT_EQ(file_kind_of(two_frames), FileKind::mp3);

  EXPECT_EQ(file_kind_of(bytes_of(kFrameHeader, 2 * kFrameBytes)), FileKind::unknown)
      << "one frame sync alone is no MP3";
  std::vector<std::uint8_t> misplaced = bytes_of(kFrameHeader, 2 * kFrameBytes);
  // At offset 418, one byte late, so a search for any later sync would wrongly accept it.
  std::copy(kFrameHeader.begin(), kFrameHeader.end(), misplaced.begin() + kFrameBytes + 1);
  EXPECT_EQ(file_kind_of(misplaced), FileKind::unknown) << "the second frame is not where it ends";
  EXPECT_EQ(file_kind_of(bytes_of("\xFF\xFB\xF0\x00"sv, kFrameBytes + 4)), FileKind::unknown)
      << "bit-rate index 15 is forbidden";
  EXPECT_EQ(file_kind_of(bytes_of("RIFF\x10\0\0\0WAVE"sv)), FileKind::wav);
  EXPECT_EQ(file_kind_of(bytes_of("RIFF\x10\0\0\0WAV"sv)), FileKind::riff) << "cut inside WAVE";
  EXPECT_EQ(file_kind_of(bytes_of("PK\x03")), FileKind::unknown);
  EXPECT_EQ(file_kind_of({}), FileKind::unknown);
}

// A .cdg file starts with whatever its first pack holds; none of the real ones, those cut short
// included, nor the sample, looks like anything else, and each reads as packs.
TEST(FileKindOf, EveryRealCdgFileReadsAsPacksAndLooksLikeNoOtherKind) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  std::vector<std::string> files = testing::corpus_files();
  files.push_back(testing::demo_sample_path());
  const std::filesystem::path cut = std::filesystem::path(testing::corpus_dir()) / "bad-length";
  if (std::filesystem::is_directory(cut)) {
    for (const auto& entry : std::filesystem::directory_iterator(cut)) {
      files.push_back(entry.path().string());
    }
  }
  for (const std::string& file : files) {
    const std::vector<std::uint8_t> bytes = testing::read_file(file);
    const FileKind kind = file_kind_of(bytes);
    EXPECT_EQ(kind, FileKind::unknown) << file << " looks like " << file_kind_name(kind);
    EXPECT_TRUE(reads_as_packs(bytes)) << file;
  }
}

// Packs of the given commands in byte 0, P and Q bits and all, the rest of each pack random.
std::vector<std::uint8_t> packs_of(const std::vector<std::uint8_t>& commands, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint8_t command : commands) {
    bytes.push_back(command);
    for (int k = 1; k < 24; ++k) {
      seed = seed * 1103515245U + 12345U;
      bytes.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
  }
  return bytes;
}

// Random bytes, sized as files of random bytes are, and a file of nothing but empty packs are no
// rip; one whose packs carry graphics commands is, with the P and Q bits set and a damaged pack
// in ten.
TEST(ReadsAsPacks, TellsARipFromOtherBytes) {
  std::vector<std::uint8_t> random(100000);
  std::uint32_t seed = 1;
  for (std::uint8_t& byte : random) {
    seed = seed * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  EXPECT_FALSE(reads_as_packs(random));
  EXPECT_FALSE(reads_as_packs(std::span(random).first(1000)));
  EXPECT_FALSE(reads_as_packs(std::vector<std::uint8_t>(4800, 0))) << "empty packs draw nothing";
  EXPECT_FALSE(reads_as_packs(bytes_of("\x09\x01"sv, 20))) << "no whole pack";
  EXPECT_TRUE(reads_as_packs(packs_of({0x09, 0, 0, 0}, 1)));
  EXPECT_TRUE(reads_as_packs(packs_of({0xC9, 0xC0, 0x80, 0x4A}, 1))) << "P and Q bits";
  EXPECT_TRUE(reads_as_packs(packs_of({0x09, 0, 0, 0, 0x15, 0, 0, 0, 0, 0}, 1)));
  EXPECT_FALSE(reads_as_packs(packs_of({0x09, 0, 0, 0, 0x15, 0x3F, 0, 0, 0, 0}, 1)));
}

}  // namespace
}  // namespace tilegrab
