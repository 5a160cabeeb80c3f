// video_sound_change_test.cpp - --key, --tempo and --channel as the videos show them: a tone's
// frequency read from ffmpeg's decoded sound, the sound's and the picture's length as ffprobe
// reads them, the tone of each channel, the codec and the bytes of every run, and the tags
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

// Half a second of a red screen, and a sound of two seconds that outlasts it.
constexpr std::size_t kSongPacks = 148;
constexpr double kToneSeconds = 2;
constexpr double kTone = 440;
constexpr int kRate = 44100;
// The start and the end of a stretched or shifted sound fade in and out; the tone is read between.
constexpr double kEdgeSeconds = 0.25;
// A tenth of a percent, under 2 cents: a held note a few cents off its key is heard by a singer.
constexpr double kFrequencyTolerance = 0.001;
constexpr double kDurationTolerance = 0.02;

// The samples of `samples` without the edges.
std::vector<float> middle_of(const std::vector<float>& samples) {
  const auto edge = static_cast<std::ptrdiff_t>(kEdgeSeconds * kRate);
  if (samples.size() <= static_cast<std::size_t>(2 * edge)) {
    return {};
  }
  return std::vector<float>(samples.begin() + edge, samples.end() - edge);
}

struct ChangeCase {
  const char* name;
  std::vector<std::string> options;
  double frequency;     // of the tone in the video
  double seconds;       // the length of the video's sound, and of the video
  std::string change;   // as the sound line says it
  std::string comment;  // the video's comment tag
};

void PrintTo(const ChangeCase& test, std::ostream* out) {
  *out << test.name;
}

class SoundChange : public ::testing::TestWithParam<ChangeCase> {};

// The tone comes out at its key, the sound lasts its time at the tempo and the picture as long,
// the line on standard error says how the sound was changed, and the video keeps the sound's
// title and records the change in its comment.
TEST_P(SoundChange, TheToneAtItsKeyTheVideoAsLongAsItsStretchedSound) {
  const ChangeCase& test = GetParam();
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song(kSongPacks));
  // Stereo: the middle and the sides of the sound are shifted apart, and put back together.
  write_stereo_tones(dir.file("tone.wav"), kToneSeconds, kTone, kTone, {"title=Song"});
  std::vector<std::string> arguments = test.options;
  arguments.insert(arguments.end(), {"--audio", "tone.wav", "song.cdg", "out.mp4"});
  const RunResult result = run_tilegrab_video(arguments, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_EQ(result.stderr_text, "tilegrab-video: sound from \"tone.wav\", pcm_s16le with " +
                                    test.change + ", encoded as AAC at 192 kb/s\n");

  const MediaDurations durations = media_durations(dir.file("out.mp4"));
  EXPECT_EQ(durations.audio_codec, "aac");
  EXPECT_NEAR(durations.audio, test.seconds, kDurationTolerance);
  EXPECT_NEAR(durations.video, durations.audio, kDurationTolerance) << "the last screen";
  const std::vector<std::vector<float>> channels = decoded_channels(dir.file("out.mp4"), kRate);
  ASSERT_EQ(channels.size(), 2U);
  for (const std::vector<float>& channel : channels) {
    const double heard =
        strongest_frequency(middle_of(channel), kRate, test.frequency / 2, test.frequency * 2);
    EXPECT_NEAR(heard, test.frequency, test.frequency * kFrequencyTolerance);
  }
  const std::vector<std::string> tags = container_tags(dir.file("out.mp4"));
  EXPECT_NE(std::find(tags.begin(), tags.end(), "title=Song"), tags.end());
  EXPECT_NE(std::find(tags.begin(), tags.end(), "comment=" + test.comment), tags.end());
}

INSTANTIATE_TEST_SUITE_P(
    EachChange, SoundChange,
    ::testing::Values(
        ChangeCase{
            "TwoSemitonesUp", {"--key", "2"}, 493.88, 2, "key +2", "key=+2 tempo=1 channel=both"},
        ChangeCase{
            "AnOctaveDown", {"--key", "-12"}, 220, 2, "key -12", "key=-12 tempo=1 channel=both"},
        ChangeCase{"ASemitoneAndAHalfDown",
                   {"--key=-1.5"},
                   403.48,
                   2,
                   "key -1.5",
                   "key=-1.5 tempo=1 channel=both"},
        ChangeCase{
            "Slower", {"--tempo", "0.8"}, kTone, 2.5, "tempo 0.8", "key=0 tempo=0.8 channel=both"},
        ChangeCase{"FasterAndUpAtAFrameRateAndHeight",
                   {"--tempo", "1.25", "--key", "2", "--fps", "30", "--height", "1080"},
                   493.88,
                   1.6,
                   "key +2, tempo 1.25",
                   "key=+2 tempo=1.25 channel=both"}),
    [](const ::testing::TestParamInfo<ChangeCase>& test) { return std::string(test.param.name); });

// A sound with one tone on the left and another on the right: --channel plays the one of its
// channel in both, and nothing of the other, at its key; at another key without --channel each
// side keeps its own tone, the middle and the sides put back together on the right sides.
TEST(SoundChannel, EachChannelsToneWhereItBelongs) {
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song(kSongPacks));
  constexpr double kRight = 660;
  constexpr double kUp = 1.122462;  // two semitones
  write_stereo_tones(dir.file("tones.wav"), kToneSeconds, kTone, kRight);
  struct Case {
    std::vector<std::string> options;
    std::string change;
    double left;   // the tone on the left
    double right;  // on the right
  };
  const Case cases[] = {
      {{"--channel", "left"}, "channel left", kTone, kTone},
      {{"--channel", "right"}, "channel right", kRight, kRight},
      {{"--channel", "left", "--key", "2"}, "key +2, channel left", kTone * kUp, kTone * kUp},
      {{"--key", "2"}, "key +2", kTone * kUp, kRight * kUp},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.change);
    std::vector<std::string> arguments = test.options;
    arguments.insert(arguments.end(), {"--audio", "tones.wav", "song.cdg", "out.mp4"});
    const RunResult result = run_tilegrab_video(arguments, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "tilegrab-video: sound from \"tones.wav\", pcm_s16le with " +
                                      test.change + ", encoded as AAC at 192 kb/s\n");
    const std::vector<std::vector<float>> channels = decoded_channels(dir.file("out.mp4"), kRate);
    ASSERT_EQ(channels.size(), 2U);
    const std::vector<float> left = middle_of(channels[0]);
    const std::vector<float> right = middle_of(channels[1]);
    // Where both sides hold one tone, the other is one that is heard nowhere.
    const double left_other = test.left == test.right ? test.left * 1.5 : test.right;
    const double right_other = test.left == test.right ? test.right * 1.5 : test.left;
    EXPECT_GT(tone_power(left, kRate, test.left), 1000 * tone_power(left, kRate, left_other));
    EXPECT_GT(tone_power(right, kRate, test.right), 1000 * tone_power(right, kRate, right_other));
    EXPECT_NEAR(media_durations(dir.file("out.mp4")).audio, kToneSeconds, kDurationTolerance);
  }
}

// A changed sound is encoded in the container's usual codec, and the same bytes come out on every
// run, though it is made on a thread of its own.
TEST(SoundChangeEncoding, TheContainersUsualCodecTheSameBytesEveryRun) {
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song(kSongPacks));
  write_tone(dir.file("tone.mp3"), kToneSeconds);
  for (const auto& [extension, codec] :
       {std::pair{"mp4", "aac"}, std::pair{"mov", "aac"}, std::pair{"mkv", "vorbis"}}) {
    SCOPED_TRACE(extension);
    for (const std::string name : {"first.", "second."}) {
      const RunResult result = run_tilegrab_video(
          {"--key", "3", "--audio", "tone.mp3", "song.cdg", name + extension}, dir.path());
      ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    }
    EXPECT_TRUE(read_file(dir.file(std::string("first.") + extension)) ==
                read_file(dir.file(std::string("second.") + extension)));
    EXPECT_EQ(sound_codec(dir.file(std::string("first.") + extension)), codec);
  }
}

}  // namespace
}  // namespace tilegrab::testing
