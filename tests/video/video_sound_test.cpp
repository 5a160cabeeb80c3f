// video_sound_test.cpp - the sound a video gets: the file beside the song that pairs with it,
// or the one named; copied where the container holds it, encoded as AAC where it does not
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

// The songs of these tests: about half a second of a red screen.
constexpr std::size_t kSongPacks = 148;

// Sound files made once for every test: a tone as MP3 and as WAV, and one second of a click at
// 0.5 s in each kind the encoding tests take.
class Sounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    write_tone(file("tone.mp3"), 0.5);
    write_tone(file("tone.wav"), 0.5, "wav");
    const RunResult click = run_program(
        "ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                   "aevalsrc=if(eq(n\\,24000)\\,0.9\\,0):s=48000:d=1", file("click.wav")});
    ASSERT_EQ(click.exit_status, 0) << click.stderr_text;
    for (const auto& [name, codec] :
         {std::pair{"click.flac", "flac"}, std::pair{"click.mp3", "libmp3lame"},
          std::pair{"click.ogg", "libvorbis"}, std::pair{"click.wma", "wmav2"},
          std::pair{"click44.flac", "flac"}}) {
      std::vector<std::string> arguments{"-nostdin",        "-v",   "error", "-i",
                                         file("click.wav"), "-c:a", codec};
      if (std::string(name) == "click44.flac") {
        arguments.insert(arguments.end(), {"-ar", "44100"});
      }
      arguments.push_back(file(name));
      const RunResult made = run_program("ffmpeg", arguments);
      ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
    }
    // FLAC in frames of 1024 samples with the sixth to the tenth lost (0.107 s to 0.213 s), as
    // in a damaged file: what follows must stay in time.
    const RunResult lost =
        run_program("ffmpeg", {"-nostdin", "-v", "error", "-i", file("click.wav"), "-c:a", "flac",
                               "-frame_size", "1024", "-bsf:a", "noise=drop=between(n\\,5\\,9)",
                               file("lost.mka")});
    ASSERT_EQ(lost.exit_status, 0) << lost.stderr_text;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string file(const std::string& name) { return folder_->file(name); }

 private:
  static inline TempDir* folder_ = nullptr;
};

struct PairingCase {
  const char* name;
  std::string song;                // the song's path in the folder
  std::vector<std::string> files;  // beside it: "x/" a folder, "x->y" a link to y, else a sound
  std::vector<std::string> options;
  std::string sound;  // the path the sound line names; "" where none is found
  std::string codec;  // the video's sound, "" for none
  std::string video = "out.mkv";
};

void PrintTo(const PairingCase& test, std::ostream* out) {
  *out << test.name;
}

class SoundBeside : public Sounds, public ::testing::WithParamInterface<PairingCase> {};

std::string fold_ascii(std::string text) {
  for (char& character : text) {
    character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  }
  return text;
}

// Makes the song and the files of the case in `dir`: a name ending in ".mp3" gets an MP3 and
// every other sound a WAV (by any case of the extension), whatever its extension says, since FFmpeg
// reads them by content.
void make_folder(const TempDir& dir, const PairingCase& test, const std::string& mp3,
                 const std::string& wav) {
  const std::size_t slash = test.song.rfind('/');
  if (slash != std::string::npos) {
    ASSERT_EQ(::mkdir(dir.file(test.song.substr(0, slash)).c_str(), 0755), 0);
  }
  write_file(dir.file(test.song), red_song(kSongPacks));
  for (const std::string& name : test.files) {
    const std::size_t arrow = name.find("->");
    if (name.ends_with('/')) {
      ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0755), 0);
    } else if (arrow != std::string::npos) {
      ASSERT_EQ(::symlink(name.substr(arrow + 2).c_str(), dir.file(name.substr(0, arrow)).c_str()),
                0);
    } else {
      const bool is_mp3 = fold_ascii(name).ends_with(".mp3");
      write_file(dir.file(name), read_file(is_mp3 ? mp3 : wav));
    }
  }
}

TEST_P(SoundBeside, PairsTheSongWithTheRightSoundAndSaysWhich) {
  const PairingCase& test = GetParam();
  const TempDir dir;
  make_folder(dir, test, file("tone.mp3"), file("tone.wav"));
  std::vector<std::string> arguments = test.options;
  arguments.insert(arguments.end(), {"--", test.song, test.video});
  const RunResult result = run_tilegrab_video(arguments, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_EQ(result.stderr_text,
            test.sound.empty() ? "" : "tilegrab-video: sound from \"" + test.sound + "\"\n");
  EXPECT_EQ(sound_codec(dir.file(test.video)), test.codec);
}

const std::string kMp3 = "mp3";
const std::string kWav = "pcm_s16le";

INSTANTIATE_TEST_SUITE_P(
    EachFolder, SoundBeside,
    ::testing::Values(
        PairingCase{"SameName", "Song.cdg", {"Song.mp3", "Other.wav"}, {}, "Song.mp3", kMp3},
        PairingCase{"ExtensionInAnyCase", "Song.cdg", {"Song.MP3"}, {}, "Song.MP3", kMp3},
        PairingCase{"NameInAnotherCase", "Song.cdg", {"SONG.mp3"}, {}, "SONG.mp3", kMp3},
        PairingCase{
            "AnotherCaseThatIsAnotherSongs", "Song.cdg", {"song.cdg", "song.mp3"}, {}, "", ""},
        PairingCase{"TheSameCaseFirst", "Song.cdg", {"song.mp3", "Song.wav"}, {}, "Song.wav", kWav},
        PairingCase{"Mp3ThenOggThenWav",
                    "Song.cdg",
                    {"Song.wav", "Song.m4a", "Song.ogg"},
                    {},
                    "Song.ogg",
                    kWav},
        PairingCase{"FlacBeforeM4a", "Song.cdg", {"Song.m4a", "Song.FLAC"}, {}, "Song.FLAC", kWav},
        PairingCase{"OtherNamesAreNoSound",
                    "Song.cdg",
                    {"Song.mp3.bak", "Songs.mp3", "Song", "Song.txt", "Song.cdg.mp3"},
                    {},
                    "",
                    ""},
        PairingCase{"FoldersAndBrokenLinksAreNoSound",
                    "Song.cdg",
                    {"Song.mp3/", "Song.ogg->gone.ogg", "Song.wav"},
                    {},
                    "Song.wav",
                    kWav},
        PairingCase{"BesideASongInAFolder",
                    "disc 1/Song.cdg",
                    {"disc 1/song.Mp3", "Song.wav"},
                    {},
                    "disc 1/song.Mp3",
                    kMp3},
        PairingCase{"PatternCharactersAreCharacters",
                    "[ab]*?.cdg",
                    {"a.mp3", "ab.mp3", "[ab]*?.mp3"},
                    {},
                    "[ab]*?.mp3",
                    kMp3},
        PairingCase{"DashesSpacesAndOtherScripts",
                    "-x ü Sóng Ω.cdg",
                    {"-X Ü SÓNG ω.Mp3"},
                    {},
                    "-X Ü SÓNG ω.Mp3",
                    kMp3},
        PairingCase{"NamesThatAreNoUtf8", "caf\xe9.cdg", {"CAF\xe9.mp3"}, {}, "CAF\\xe9.mp3", kMp3},
        PairingCase{"NoAudio", "Song.cdg", {"Song.mp3"}, {"--no-audio"}, "", ""},
        PairingCase{"TheVideoIsNoSound", "Song.cdg", {"Song.m4a"}, {}, "", "", "Song.m4a"},
        PairingCase{"TheSoundNamedInstead",
                    "Song.cdg",
                    {"Song.mp3", "other.wav"},
                    {"--audio", "other.wav"},
                    "",
                    kWav}),
    [](const ::testing::TestParamInfo<PairingCase>& test) { return std::string(test.param.name); });

// A zipped song's own sound comes before one beside the zip, and the line names it in the zip;
// a zip without one takes the sound beside it.
TEST_F(Sounds, AZippedSongsOwnSoundFirst) {
  const TempDir dir;
  write_file(dir.file("Own.zip"),
             crafted_zip({{.name = "Own.cdg", .content = red_song(kSongPacks)},
                          {.name = "Karaoke/Own.mp3", .content = read_file(file("tone.mp3"))}}));
  write_file(dir.file("Own.wav"), read_file(file("tone.wav")));
  write_file(dir.file("Bare.zip"),
             crafted_zip({{.name = "Bare.cdg", .content = red_song(kSongPacks)}}));
  write_file(dir.file("Bare.mp3"), read_file(file("tone.mp3")));
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
    std::string codec;
  };
  const Case cases[] = {
      {{"Own.zip", "own.mkv"},
       "tilegrab-video: sound from \"Karaoke/Own.mp3\" in \"Own.zip\"\n",
       "mp3"},
      {{"--no-audio", "Own.zip", "silent.mkv"}, "", ""},
      {{"Bare.zip", "bare.mkv"}, "tilegrab-video: sound from \"Bare.mp3\"\n", "mp3"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments.front());
    const RunResult result = run_tilegrab_video(test.arguments, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, test.line);
    EXPECT_EQ(sound_codec(dir.file(test.arguments.back())), test.codec);
  }
}

struct EncodingCase {
  const char* name;
  std::string sound;         // one of the click files
  std::string source_codec;  // its codec, as FFmpeg names it
  std::string container;     // the video's extension
  std::string codec;         // the video's sound
  bool encoded;
};

std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

void PrintTo(const EncodingCase& test, std::ostream* out) {
  *out << test.name;
}

class SoundEncoding : public Sounds, public ::testing::WithParamInterface<EncodingCase> {};

// Sound the container holds is copied, other sound encoded as AAC, and either way the click is
// heard when it is in the file: the sound starts with the first pack. The encoded sound lasts
// the second the source lasts; a copied MP3 keeps its encoder's padding.
TEST_P(SoundEncoding, CopiedWhereTheContainerHoldsItEncodedElseInTimeEitherWay) {
  const EncodingCase& test = GetParam();
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song(kSongPacks));
  const std::string video = dir.file("song." + test.container);
  const std::string sound = file(test.sound);
  const RunResult result = run_tilegrab_video({"--audio", sound, dir.file("song.cdg"), video});
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_EQ(sound_codec(video), test.codec);
  const std::string said = test.encoded ? "tilegrab-video: sound from " + quoted(sound) + ", " +
                                              test.source_codec + " encoded as AAC at 192 kb/s\n"
                                        : "";
  EXPECT_EQ(result.stderr_text, said);
  if (test.container != "mkv") {  // Matroska keeps no stream duration
    EXPECT_NEAR(media_durations(video).audio, 1.0, test.encoded ? 0.005 : 0.05);
  }
  // Matroska counts in milliseconds.
  EXPECT_NEAR(loudest_sample_second(video), loudest_sample_second(sound, SoundOrigin::FileStart),
              0.0011);
}

INSTANTIATE_TEST_SUITE_P(
    EachSoundAndContainer, SoundEncoding,
    ::testing::Values(
        EncodingCase{"WavIntoMp4", "click.wav", "pcm_s16le", "mp4", "aac", true},
        EncodingCase{"FlacIntoMp4", "click.flac", "flac", "mp4", "aac", true},
        EncodingCase{"Flac44100IntoMp4", "click44.flac", "flac", "mp4", "aac", true},
        EncodingCase{"FlacIntoMov", "click.flac", "flac", "mov", "aac", true},
        EncodingCase{"VorbisIntoMp4", "click.ogg", "vorbis", "mp4", "aac", true},
        EncodingCase{"FlacWithLostPacketsIntoMp4", "lost.mka", "flac", "mp4", "aac", true},
        EncodingCase{"WmaIntoMkv", "click.wma", "wmav2", "mkv", "aac", true},
        EncodingCase{"Mp3IntoMp4", "click.mp3", "mp3", "mp4", "mp3", false},
        EncodingCase{"WavIntoMkv", "click.wav", "pcm_s16le", "mkv", "pcm_s16le", false},
        EncodingCase{"FlacIntoMkv", "click.flac", "flac", "mkv", "flac", false},
        EncodingCase{"VorbisIntoMkv", "click.ogg", "vorbis", "mkv", "vorbis", false}),
    [](const ::testing::TestParamInfo<EncodingCase>& test) {
      return std::string(test.param.name);
    });

// The SHA-256 of each packet of the first audio stream of `file`, in order.
std::vector<std::string> packet_hashes(const std::string& file) {
  const RunResult probe = run_program(
      "ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "packet=data_hash",
                  "-show_data_hash", "sha256", "-of", "csv=p=0", file});
  EXPECT_EQ(probe.exit_status, 0) << probe.stderr_text;
  // Packets with side data take more than a line; the hashes are what counts.
  std::vector<std::string> hashes;
  constexpr std::string_view kMark = "SHA256:";
  for (std::size_t at = probe.stdout_text.find(kMark); at != std::string::npos;
       at = probe.stdout_text.find(kMark, at + 1)) {
    hashes.push_back(probe.stdout_text.substr(at, kMark.size() + 64));
  }
  return hashes;
}

// A copied MP3 is the file's own packets, every one; an encoded sound is the same bytes on
// every run, and it is AAC LC of two channels at the source's rate where AAC has it.
TEST_F(Sounds, CopiedPacketsAreTheFilesAndEncodedOnesTheSameEveryRun) {
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song(kSongPacks));
  ASSERT_EQ(run_tilegrab_video(
                {"--audio", file("click.mp3"), dir.file("song.cdg"), dir.file("copied.mp4")})
                .exit_status,
            0);
  const std::vector<std::string> copied = packet_hashes(dir.file("copied.mp4"));
  EXPECT_FALSE(copied.empty());
  EXPECT_EQ(copied, packet_hashes(file("click.mp3")));

  for (const std::string name : {"first.mp4", "second.mp4"}) {
    ASSERT_EQ(
        run_tilegrab_video({"--audio", file("click44.flac"), dir.file("song.cdg"), dir.file(name)})
            .exit_status,
        0);
  }
  EXPECT_TRUE(read_file(dir.file("first.mp4")) == read_file(dir.file("second.mp4")));
  const RunResult probe =
      run_program("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                              "stream=codec_name,profile,channels,sample_rate", "-of",
                              "default=noprint_wrappers=1", dir.file("first.mp4")});
  EXPECT_EQ(probe.stdout_text, "codec_name=aac\nprofile=LC\nsample_rate=44100\nchannels=2\n");
}

}  // namespace
}  // namespace tilegrab::testing
