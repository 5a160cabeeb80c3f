// video_output_test.cpp - the videos tilegrab-video writes for small songs: the final hold, a
// last pack that changes the screen, merged repeats, long screens repeated for seeking and
// keyframes by time, the sound and its tags, constant rates, the picture's size and level, the
// index before the media, the containers and the names it takes
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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

// Each screen is a frame at its first pack, repeated at the whole half seconds within it and at
// its last pack; the final hold is shown too.
TEST(VideoOutput, EveryScreenFromItsFirstPackRepeatedUntilTheNext) {
  Made made;
  make(made, small_song(), {"--lossless"});
  const VideoTimes times = video_times_in_packs(made.video);
  // Black for pack 0; red from pack 1 to 100 (the refill at pack 50 is no new frame), again at
  // its last pack; green from 101, again at 150 and at 299.
  EXPECT_EQ(times.starts, (Starts{0, 1, 100, 101, 150, 299}));
  EXPECT_EQ(times.durations, (Starts{1, 99, 1, 49, 149, 1}));
  const auto frames = decoded_frames(made.video, {0, 1, 2, 3, 4, 5});
  ASSERT_EQ(frames.size(), times.starts.size());
  for (std::size_t frame = 0; frame < frames.size(); ++frame) {
    EXPECT_TRUE(frames[frame] == snapshot_pixels(made.song, times.starts[frame])) << frame;
  }
  EXPECT_EQ(media_durations(made.video).audio, -1) << "no sound without --audio";
}

// The screen the last pack draws begins when the graphics end: without sound the video ends
// there too, and with longer sound it stays until the sound ends.
TEST(VideoOutput, ALastPackThatChangesTheScreenShowsOnlyWhileSoundGoesOn) {
  Made silent;
  make(silent, small_song(true), {"--lossless"});
  EXPECT_EQ(video_times_in_packs(silent.video).starts, (Starts{0, 1, 100, 101, 150, 299}));
  EXPECT_DOUBLE_EQ(media_durations(silent.video).container, 1.0);

  Made sounding;
  write_tone(sounding.dir.file("tone.mp3"), 2.0);
  make(sounding, small_song(true), {"--lossless", "--audio", sounding.dir.file("tone.mp3")});
  const VideoTimes times = video_times_in_packs(sounding.video);
  ASSERT_GE(times.starts.size(), 7U);
  EXPECT_EQ(times.starts[6], kSongPacks);
  const auto frames = decoded_frames(sounding.video, {6});
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_TRUE(frames[0] == snapshot_pixels(sounding.song, kSongPacks));
}

// Five seconds: black for pack 0, red from pack 1 to 1050, green from 1051 to the end at 1500.
std::vector<std::uint8_t> long_screens_song() {
  PackStream stream;
  stream.add(load_color_table_low(kColors)).add_repeated(empty_pack(), 1049);
  stream.add(memory_preset(1)).add_repeated(empty_pack(), 449);
  return stream.bytes();
}

// A long screen is repeated at every whole half second (and at its last pack), and a keyframe
// comes at every whole two seconds, however many frames lie between; libx264 may add one where
// the whole picture changes.
TEST(VideoOutput, LongScreensRepeatAndKeyframesComeByTime) {
  Made made;
  make(made, long_screens_song(), {"--lossless"});
  const VideoTimes times = video_times_in_packs(made.video);
  EXPECT_EQ(times.starts,
            (Starts{0, 1, 150, 300, 450, 600, 750, 900, 1050, 1051, 1200, 1350, 1499}));
  Starts keyframes;
  for (std::size_t frame = 0; frame < times.starts.size(); ++frame) {
    if (times.keyframes[frame]) {
      keyframes.push_back(times.starts[frame]);
    }
  }
  for (const std::uint64_t due : {0, 600, 1200}) {
    EXPECT_TRUE(std::find(keyframes.begin(), keyframes.end(), due) != keyframes.end()) << due;
  }
}

// Five seconds whose final screen, green from pack 1493, lasts 7 packs (23 ms): too short for the
// repeat at its last pack that a screen followed by another would get.
std::vector<std::uint8_t> short_final_screen_song() {
  PackStream stream;
  stream.add(load_color_table_low(kColors)).add_repeated(empty_pack(), 1491);
  stream.add(memory_preset(1)).add_repeated(empty_pack(), 7);
  return stream.bytes();
}

// `ffmpeg -ss t` shows the first frame that starts at t or later. With the repeats that is the
// screen on at t: inside a long screen, even a pack and a half before the next one, just after a
// change and inside the final screen, however short, up to its last pack.
TEST(VideoOutput, SeekingLikeFfmpegShowsTheScreenOnAtThatTime) {
  struct Case {
    std::vector<std::uint8_t> song;
    std::vector<double> packs;
  };
  const Case cases[] = {
      {long_screens_song(), {600.0, 930.0, 1048.5, 1051.25, 1470.0, 1498.5}},
      {short_final_screen_song(), {1493.0, 1494.5, 1497.0, 1498.25, 1499.0}},
  };
  for (const Case& test : cases) {
    Made made;
    make(made, test.song, {"--lossless"});
    EXPECT_EQ(video_times_in_packs(made.video).starts.back(), 1499U) << "the last pack's repeat";
    for (const double pack : test.packs) {
      SCOPED_TRACE(pack);
      const Picture shown = picture_after_seek(made.video, pack / 300);
      EXPECT_TRUE(shown.rgb == snapshot_pixels(made.song, static_cast<std::uint64_t>(pack)));
    }
  }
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

// 29.97 is television's 30000/1001: frame i starts at exactly i * 1001/30000 s, and shows the
// screen on at its middle, (i + 1/2) * 10.01 packs in.
TEST(VideoOutput, TelevisionRatesAreExact) {
  Made made;
  make(made, small_song(), {"--lossless", "--fps", "29.97"});
  const StreamTicks ticks = stream_ticks(made.video);
  ASSERT_EQ(ticks.starts.size(), 30U);  // 29.97 frames, rounded up to last the whole second
  for (std::size_t frame = 0; frame < ticks.starts.size(); ++frame) {
    // starts[frame] * num / den == frame * 1001 / 30000
    EXPECT_EQ(ticks.starts[frame] * ticks.num * 30000,
              static_cast<std::int64_t>(frame) * 1001 * ticks.den)
        << frame;
  }
  const std::vector<std::size_t> checked{0, 9, 10, 29};
  const auto frames = decoded_frames(made.video, checked);
  ASSERT_EQ(frames.size(), checked.size());
  for (std::size_t k = 0; k < checked.size(); ++k) {
    const auto middle = static_cast<std::uint64_t>((static_cast<double>(checked[k]) + 0.5) * 10.01);
    EXPECT_TRUE(frames[k] == snapshot_pixels(made.song, middle)) << checked[k];
  }
  const RunResult probe =
      run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=r_frame_rate", "-of", "default=nw=1:nk=1", made.video});
  EXPECT_EQ(probe.stdout_text, "30000/1001\n");
}

// The default is what players take: H.264 4:2:0 without B-frames at twice the size, at level 3.0
// (the level of 30 frames a second, which television sets and cast devices check). The same
// song gives the same bytes on every run.
TEST(VideoOutput, TheDefaultVideoIsPlainH264AndRepeatable) {
  Made made;
  make(made, small_song(), {});
  const RunResult probe =
      run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,profile,width,height,pix_fmt,has_b_frames,level",
                              "-of", "default=noprint_wrappers=1", made.video});
  EXPECT_EQ(probe.stdout_text,
            "codec_name=h264\nprofile=High\nwidth=624\nheight=432\nhas_b_frames=0\n"
            "pix_fmt=yuv420p\nlevel=30\n");
  const std::vector<std::uint8_t> first = read_file(made.video);
  const RunResult again = run_tilegrab_video({made.song, made.dir.file("again.mp4")});
  ASSERT_EQ(again.exit_status, 0) << again.stderr_text;
  EXPECT_TRUE(read_file(made.dir.file("again.mp4")) == first);
}

// A second: a white picture from pack 2 in a red border, blue from pack 151.
std::vector<std::uint8_t> bordered_song() {
  PackStream stream;
  stream.add(load_color_table_low(kColors)).add(memory_preset(3)).add_repeated(empty_pack(), 148);
  stream.add(border_preset(2)).add_repeated(empty_pack(), 149);
  return stream.bytes();
}

// Near a colour, as 4:2:0 at CRF 18 gives it back.
void expect_color(const Picture& picture, int x, int y, std::array<int, 3> expected) {
  const std::array<int, 3> shown = picture.at(x, y);
  for (std::size_t channel = 0; channel < 3; ++channel) {
    EXPECT_NEAR(shown[channel], expected[channel], 12) << "at " << x << "," << y;
  }
}

// --height makes a 16:9 picture: the screen scaled by the largest whole number that fits, sharp
// to the pixel, centred, and around it the screen's border colour of the moment. The level is
// what television sets of that size take.
TEST(VideoOutput, AHeightFramesTheScaledScreenInItsBorderColour) {
  struct Case {
    const char* height;
    int width;
    int left;  // where the screen starts
    int top;
    int scale;
    const char* level;
  };
  constexpr std::array<int, 3> kRed{248, 8, 8};
  constexpr std::array<int, 3> kBlue{8, 8, 248};
  constexpr std::array<int, 3> kWhite{248, 248, 248};
  constexpr int kBorderPixels = 12;
  for (const Case& test :
       {Case{"1080", 1920, 180, 0, 5, "40"}, Case{"720", 1280, 172, 36, 3, "31"}}) {
    SCOPED_TRACE(test.height);
    Made made;
    make(made, bordered_song(), {"--height", test.height});
    const RunResult probe =
        run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height,level", "-of", "csv=p=0", made.video});
    EXPECT_EQ(probe.stdout_text,
              std::to_string(test.width) + "," + test.height + "," + test.level + "\n");
    const int height = std::stoi(test.height);
    const int inside = kBorderPixels * test.scale;  // the screen's own border band, scaled
    for (const auto& [seconds, border] : {std::pair{0.3, kRed}, std::pair{0.8, kBlue}}) {
      SCOPED_TRACE(seconds);
      const Picture picture = picture_after_seek(made.video, seconds);
      ASSERT_EQ(picture.rgb.size(), static_cast<std::size_t>(3 * test.width * height));
      expect_color(picture, test.left / 2, height / 2, border);
      expect_color(picture, test.width - 1 - test.left / 2, height / 2, border);
      expect_color(picture, test.left + inside - 1, height / 2, border);
      expect_color(picture, test.left + inside, height / 2, kWhite);
      expect_color(picture, test.width / 2, test.top + inside - 1, border);
      expect_color(picture, test.width / 2, test.top + inside, kWhite);
      if (test.top > 0) {
        expect_color(picture, test.width / 2, test.top / 2, border);
        expect_color(picture, test.width / 2, height - 1 - test.top / 2, border);
      }
    }
  }
}

// Every video says all of how its samples were made, in the H.264 stream itself (a raw .h264
// file has nothing else) and in each container: the BT.601 matrix in television's range for
// YUV at any size, RGB in full range without loss, and always sRGB's primaries and transfer.
TEST(VideoOutput, EveryVideoSaysHowItsColoursWereMade) {
  struct Case {
    std::vector<std::string> options;
    const char* name;
    std::string colors;  // range, matrix, transfer, primaries, as ffprobe names them
  };
  const std::string yuv = "tv,smpte170m,iec61966-2-1,bt709\n";
  const std::string rgb = "pc,gbr,iec61966-2-1,bt709\n";
  const Case cases[] = {
      {{}, "song.mp4", yuv},
      {{}, "song.h264", yuv},
      {{}, "song.mkv", yuv},
      {{}, "song.mov", yuv},
      {{"--height", "1080"}, "song.mp4", yuv},
      {{"--height", "1080"}, "song.h264", yuv},
      {{"--height", "720"}, "song.mkv", yuv},
      {{"--lossless"}, "song.mp4", rgb},
      {{"--lossless"}, "song.h264", rgb},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message()
                 << test.name << " " << ::testing::PrintToString(test.options));
    Made made;
    make(made, small_song(), test.options, test.name);
    const RunResult probe =
        run_program("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=color_range,color_space,color_transfer,color_primaries",
                                "-of", "csv=p=0", made.video});
    EXPECT_EQ(probe.stdout_text, test.colors);
  }
}

// The container follows the extension. MP4 and MOV put their index (moov) before the media data
// (mdat), so that a player reading from a server starts before the whole file has come.
TEST(VideoOutput, TheExtensionChoosesTheContainerWithTheIndexFirst) {
  struct Case {
    const char* name;
    const char* format;
    bool index_first;
  };
  for (const Case& test : {Case{"song.mp4", "mov,mp4,m4a,3gp,3g2,mj2", true},
                           Case{"song.mov", "mov,mp4,m4a,3gp,3g2,mj2", true},
                           Case{"song.mkv", "matroska,webm", false}}) {
    SCOPED_TRACE(test.name);
    Made made;
    write_tone(made.dir.file("tone.mp3"), 1.0);
    make(made, small_song(), {"--audio", made.dir.file("tone.mp3")}, test.name);
    const RunResult probe =
        run_program("ffprobe", {"-v", "error", "-show_entries", "format=format_name", "-of",
                                "default=nw=1:nk=1", made.video});
    EXPECT_EQ(probe.stdout_text, std::string(test.format) + "\n");
    if (test.index_first) {
      const std::vector<std::string> boxes = top_level_boxes(made.video);
      const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
      EXPECT_TRUE(moov != boxes.end() && std::find(moov, boxes.end(), "mdat") != boxes.end())
          << ::testing::PrintToString(boxes);
    }
    EXPECT_EQ(folder_entries(made.dir.path()),
              (std::vector<std::string>{"song.cdg", test.name, "tone.mp3"}));
  }
}

// Where the sound comes from, for its tags: the files the case writes beside song.cdg (given the
// tagged sound's bytes) and the arguments of the run.
struct TaggedSound {
  const char* name;
  const char* format;  // of the tagged sound, as ffmpeg names it
  const char* codec;   // of the video's sound
  std::function<void(const TempDir&, const std::vector<std::uint8_t>&)> place;
  std::vector<std::string> arguments;
};

void PrintTo(const TaggedSound& test, std::ostream* out) {
  *out << test.name;
}

class SongTags : public ::testing::TestWithParam<TaggedSound> {};

// The sound's title, artist and album go into the video, and nothing else of its tags, wherever
// the sound comes from and whether it is copied or encoded as AAC.
TEST_P(SongTags, TheSoundsTitleArtistAndAlbumComeAlong) {
  const TaggedSound& test = GetParam();
  const TempDir dir;
  write_tone(dir.file("tagged"), 1.0, test.format,
             {"title=Les Feuilles mortes", "artist=Ève Müller", "album=Chansons",
              "comment=ripped at home", "genre=Chanson", "date=1946"});
  write_file(dir.file("song.cdg"), small_song());
  test.place(dir, read_file(dir.file("tagged")));
  const RunResult result = run_tilegrab_video(test.arguments, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_EQ(media_durations(dir.file("song.mp4")).audio_codec, test.codec);
  const std::vector<std::string> tags = container_tags(dir.file("song.mp4"));
  EXPECT_TRUE(std::find(tags.begin(), tags.end(), "title=Les Feuilles mortes") != tags.end())
      << ::testing::PrintToString(tags);
  EXPECT_TRUE(std::find(tags.begin(), tags.end(), "artist=Ève Müller") != tags.end());
  EXPECT_TRUE(std::find(tags.begin(), tags.end(), "album=Chansons") != tags.end());
  for (const std::string& tag : tags) {
    for (const char* left_out : {"comment=", "genre=", "date=", "encoder="}) {
      EXPECT_FALSE(tag.starts_with(left_out)) << tag;
    }
  }
}

void place_as(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  write_file(dir.file(name), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    EachSource, SongTags,
    ::testing::Values(TaggedSound{"Named",
                                  "mp3",
                                  "mp3",
                                  [](const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
                                    place_as(dir, "tone.mp3", bytes);
                                  },
                                  {"--audio", "tone.mp3", "song.cdg", "song.mp4"}},
                      TaggedSound{"BesideTheSong",
                                  "mp3",
                                  "mp3",
                                  [](const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
                                    place_as(dir, "song.mp3", bytes);
                                  },
                                  {"song.cdg", "song.mp4"}},
                      TaggedSound{"EncodedAsAac",
                                  "wav",
                                  "aac",
                                  [](const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
                                    place_as(dir, "song.wav", bytes);
                                  },
                                  {"song.cdg", "song.mp4"}},
                      TaggedSound{"InTheZip",
                                  "mp3",
                                  "mp3",
                                  [](const TempDir& dir, const std::vector<std::uint8_t>& bytes) {
                                    place_as(
                                        dir, "song.zip",
                                        crafted_zip({{.name = "Song.cdg", .content = small_song()},
                                                     {.name = "Song.mp3", .content = bytes}}));
                                  },
                                  {"song.zip", "song.mp4"}}),
    [](const ::testing::TestParamInfo<TaggedSound>& param_info) {
      return std::string(param_info.param.name);
    });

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
