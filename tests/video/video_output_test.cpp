// video_output_test.cpp - the videos tilegrab-video writes for small songs: the final hold, a
// last pack that changes the screen, merged repeats, the sound, a constant rate, the containers
// and the names it takes
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

constexpr std::uint64_t kSongPacks = 300;  // one second
const EightColors kColors{Rgb{15, 0, 0}, Rgb{0, 15, 0}, Rgb{0, 0, 15}, Rgb{15, 15, 15}};

// Pack 0 loads the colours, so the black first screen lasts one pack; red from pack 1. Pack 50
// fills the memory with the colour it has, a change that leaves the screen as it was. Pack 100
// turns it green, to the end; with `last_pack_turns_blue` the last pack turns it blue.
std::vector<std::uint8_t> small_song(bool last_pack_turns_blue = false) {
  PackStream stream;
  stream.add(load_color_table_low(kColors)).add_repeated(empty_pack(), 49);
  stream.add(memory_preset(0)).add_repeated(empty_pack(), 49);
  stream.add(memory_preset(1)).add_repeated(empty_pack(), 198);
  stream.add(last_pack_turns_blue ? memory_preset(2) : empty_pack());
  return stream.bytes();
}

struct Made {
  TempDir dir;
  std::string song;
  std::string video;
};

// Writes `song` as song.cdg and makes `video_name` from it with `options`; fails the test unless
// the run succeeds silently.
void make(Made& made, const std::vector<std::uint8_t>& song, std::vector<std::string> options,
          const std::string& video_name = "song.mp4") {
  made.song = made.dir.file("song.cdg");
  made.video = made.dir.file(video_name);
  write_file(made.song, song);
  options.push_back(made.song);
  options.push_back(made.video);
  const RunResult result = run_tilegrab_video(options);
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_EQ(result.stderr_text, "");
  EXPECT_EQ(result.stdout_text, "");
}

using Starts = std::vector<std::uint64_t>;

TEST(VideoOutput, EveryScreenFromItsFirstPackToTheNextWithTheFinalHold) {
  Made made;
  make(made, small_song(), {"--lossless"});
  const VideoTimes times = video_times_in_packs(made.video);
  // The refill at pack 50 is no new frame: red goes on from pack 1 to pack 100.
  EXPECT_EQ(times.starts, (Starts{0, 1, 101}));
  EXPECT_EQ(times.durations, (Starts{1, 100, 199}));
  const auto frames = decoded_frames(made.video, {0, 1, 2});
  ASSERT_EQ(frames.size(), 3U);
  EXPECT_TRUE(frames[0] == snapshot_pixels(made.song, 0));
  EXPECT_TRUE(frames[1] == snapshot_pixels(made.song, 100));
  EXPECT_TRUE(frames[2] == snapshot_pixels(made.song, kSongPacks));
  EXPECT_EQ(media_durations(made.video).audio, -1) << "no sound without --audio";
}

// The screen the last pack draws begins when the graphics end: without sound the video ends
// there too, and with longer sound it stays until the sound ends.
TEST(VideoOutput, ALastPackThatChangesTheScreenShowsOnlyWhileSoundGoesOn) {
  Made silent;
  make(silent, small_song(true), {"--lossless"});
  EXPECT_EQ(video_times_in_packs(silent.video).starts, (Starts{0, 1, 101}));
  EXPECT_DOUBLE_EQ(media_durations(silent.video).container, 1.0);

  Made sounding;
  write_tone(sounding.dir.file("tone.mp3"), 2.0);
  make(sounding, small_song(true), {"--lossless", "--audio", sounding.dir.file("tone.mp3")});
  const VideoTimes times = video_times_in_packs(sounding.video);
  EXPECT_EQ(times.starts, (Starts{0, 1, 101, kSongPacks}));
  const auto frames = decoded_frames(sounding.video, {3});
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_TRUE(frames[0] == snapshot_pixels(sounding.song, kSongPacks));
}

// The video lasts as long as the graphics or the sound, whichever is longer; the sound is the
// file's own, copied.
TEST(VideoOutput, SoundLongerOrShorterThanTheGraphics) {
  for (const double seconds : {2.5, 0.5}) {
    SCOPED_TRACE(seconds);
    Made made;
    write_tone(made.dir.file("tone.mp3"), seconds);
    make(made, small_song(), {"--audio", made.dir.file("tone.mp3")});
    const MediaDurations durations = media_durations(made.video);
    EXPECT_EQ(durations.audio_codec, "mp3");
    EXPECT_NEAR(durations.audio, seconds, 0.05);
    const VideoTimes times = video_times_in_packs(made.video);
    const std::uint64_t end = times.starts.back() + times.durations.back();
    const auto sound_end = static_cast<std::uint64_t>(std::ceil(durations.audio * 300 - 1e-6));
    EXPECT_EQ(end, std::max(kSongPacks, sound_end));
  }
}

// A click 0.5 s into the sound is heard 0.5 s into the video, to a sample or two.
TEST(VideoOutput, TheSoundStartsWithTheFirstPack) {
  Made made;
  write_click_track(made.dir.file("click.mp3"), 1.0, 0.5);
  make(made, small_song(), {"--audio", made.dir.file("click.mp3")});
  EXPECT_NEAR(loudest_sample_second(made.video), 0.5, 0.0001);
}

// At 30 frames a second frame i shows the screen of the pack at its middle, 10 i + 5.
TEST(VideoOutput, AConstantRateShowsTheScreenAtEachFramesMiddle) {
  Made made;
  make(made, small_song(), {"--lossless", "--fps", "30"});
  const VideoTimes times = video_times_in_packs(made.video);
  ASSERT_EQ(times.starts.size(), 30U);
  for (std::size_t frame = 0; frame < times.starts.size(); ++frame) {
    EXPECT_EQ(times.starts[frame], 10 * frame);
    EXPECT_EQ(times.durations[frame], 10U);
  }
  const std::vector<std::size_t> checked{0, 9, 10, 29};
  const auto frames = decoded_frames(made.video, checked);
  ASSERT_EQ(frames.size(), checked.size());
  for (std::size_t k = 0; k < checked.size(); ++k) {
    EXPECT_TRUE(frames[k] == snapshot_pixels(made.song, 10 * checked[k] + 5)) << checked[k];
  }
}

// The default is what players take: H.264 4:2:0 without B-frames at twice the size. The same
// song gives the same bytes on every run.
TEST(VideoOutput, TheDefaultVideoIsPlainH264AndRepeatable) {
  Made made;
  make(made, small_song(), {});
  const RunResult probe =
      run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,profile,width,height,pix_fmt,has_b_frames", "-of",
                              "default=noprint_wrappers=1", made.video});
  EXPECT_EQ(probe.stdout_text,
            "codec_name=h264\nprofile=High\nwidth=624\nheight=432\nhas_b_frames=0\n"
            "pix_fmt=yuv420p\n");
  const std::vector<std::uint8_t> first = read_file(made.video);
  const RunResult again = run_tilegrab_video({made.song, made.dir.file("again.mp4")});
  ASSERT_EQ(again.exit_status, 0) << again.stderr_text;
  EXPECT_TRUE(read_file(made.dir.file("again.mp4")) == first);
}

// The container follows the extension.
TEST(VideoOutput, TheExtensionChoosesTheContainer) {
  for (const auto& [name, format] :
       {std::pair{"song.mov", "mov,mp4,m4a,3gp,3g2,mj2"}, std::pair{"song.mkv", "matroska,webm"}}) {
    SCOPED_TRACE(name);
    Made made;
    make(made, small_song(), {}, name);
    const RunResult probe =
        run_program("ffprobe", {"-v", "error", "-show_entries", "format=format_name", "-of",
                                "default=nw=1:nk=1", made.video});
    EXPECT_EQ(probe.stdout_text, std::string(format) + "\n");
  }
}

// Names are paths, whatever bytes they hold: never options, protocols or shell words. Nothing
// but the video is left beside it.
TEST(VideoOutput, NamesWithSpacesOddBytesDashesAndColons) {
  const TempDir dir;
  const std::string song = "my song \xff\xfe.cdg";
  const std::string sound = "-concat:tone.mp3";
  const std::string video = "http:my video \xe9.mp4";
  write_file(dir.file(song), small_song());
  write_tone(dir.file("tone.mp3"), 1.0);
  ASSERT_EQ(std::rename(dir.file("tone.mp3").c_str(), dir.file(sound).c_str()), 0);
  const RunResult result = run_tilegrab_video({"--audio=" + sound, "--", song, video}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{sound, video, song}));
  EXPECT_EQ(media_durations(dir.file(video)).audio_codec, "mp3");
}

// On a terminal a line shows how far the song has come, and is erased at the end; `script` gives
// the run a terminal and passes on what it shows.
TEST(VideoOutput, AProgressLineOnATerminalOnly) {
  const TempDir dir;
  write_file(dir.file("song.cdg"), small_song());
  const RunResult result = run_shell_script(
      R"(exec script -qec '"$TILEGRAB_VIDEO" song.cdg out.mp4' /dev/null)", dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stdout_text;
  EXPECT_EQ(result.stdout_text, "\rtilegrab-video: 00:00 of 00:01 (0%)\x1b[K\r\x1b[K");
  EXPECT_TRUE(file_exists(dir.file("out.mp4")));
}

}  // namespace
}  // namespace tilegrab::testing
