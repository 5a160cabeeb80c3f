// page_messages_test.cpp - a file that is no CD+G song, or that cannot be loaded, gets a message
// on the page that says what it is
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "web_page.hpp"

namespace tilegrab::testing {
namespace {

// Makes `file` with ffmpeg from a second of tone (or of test picture, for a video): `format`
// are the options before the output name.
void make_with_ffmpeg(const std::string& file, const std::vector<std::string>& format,
                      bool video = false) {
  // The lavfi source generates the input, so no media file has to be kept with the tests. The
  // options in `format` follow the input and so apply to the output; where it is empty, the file's
  // extension picks the format.
  std::vector<std::string> arguments{
      "-v", "error", "-y", "-f", "lavfi", "-i", video ? "testsrc=duration=0.2" : "sine=duration=1"};
  arguments.insert(arguments.end(), format.begin(), format.end());
  arguments.push_back(file);
  const RunResult made = run_program("ffmpeg", arguments);
  // A failed ASSERT returns from this helper alone, which is why the tests wrap their calls in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
}

// A string built from the range keeps zero bytes, so stray bytes can be appended with + and
// counted by size().
std::string bytes_of(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

// A plain char pointer, so the text before it must be a std::string: two pointers cannot be added.
constexpr const char* kSoundAdvice =
    ", not CD+G graphics: give it as the song's sound, with its .cdg file";

// The page's query string and the whole message expected for it, compared exactly.
struct MessageCase {
  std::string query;
  std::string message;
};

TEST(PageMessages, SayWhatAFileIsWhenItIsNoSongOrCannotBeLoaded) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  ASSERT_NO_FATAL_FAILURE(make_with_ffmpeg(folder.file("tagged.mp3"), {}));
  ASSERT_NO_FATAL_FAILURE(
      make_with_ffmpeg(folder.file("bare.mp3"), {"-id3v2_version", "0", "-write_xing", "0"}));
  ASSERT_NO_FATAL_FAILURE(make_with_ffmpeg(folder.file("sound.wav"), {}));
  ASSERT_NO_FATAL_FAILURE(make_with_ffmpeg(folder.file("sound.ogg"), {"-c:a", "libvorbis"}));
  ASSERT_NO_FATAL_FAILURE(make_with_ffmpeg(folder.file("sound.flac"), {}));
  ASSERT_NO_FATAL_FAILURE(make_with_ffmpeg(folder.file("sound.m4a"), {"-c:a", "aac"}));
  ASSERT_NO_FATAL_FAILURE(make_with_ffmpeg(folder.file("video.avi"), {}, true));
  // A snapshot of the sample, as tilegrab writes it.
  const RunResult pictured = run_tilegrab({demo_sample_path(), folder.file("picture.png"), "300"});
  ASSERT_EQ(pictured.exit_status, 0) << pictured.stderr_text;
  // The sample with a few stray bytes at its end, and an empty file.
  const std::string cut = bytes_of(demo_sample_path()) + std::string(40, '\0');
  write_file(folder.file("cut.cdg"),
             {reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size()});
  write_file(folder.file("empty.cdg"), {});
  folder.link("demo.cdg", demo_sample_path());
  const std::size_t cut_length = cut.size();

  const std::vector<MessageCase> cases = {
      {"cdg=tagged.mp3", std::string("tagged.mp3: the file looks like an MP3 file") + kSoundAdvice},
      {"cdg=bare.mp3", std::string("bare.mp3: the file looks like an MP3 file") + kSoundAdvice},
      {"cdg=sound.wav", std::string("sound.wav: the file looks like a WAV file") + kSoundAdvice},
      {"cdg=sound.ogg", std::string("sound.ogg: the file looks like an Ogg file") + kSoundAdvice},
      {"cdg=sound.flac", std::string("sound.flac: the file looks like a FLAC file") + kSoundAdvice},
      {"cdg=sound.m4a",
       std::string("sound.m4a: the file looks like an MP4 or M4A file") + kSoundAdvice},
      {"cdg=video.avi", std::string("video.avi: the file looks like an AVI file") + kSoundAdvice},
      {"cdg=picture.png", "picture.png: the file looks like a PNG image, not CD+G graphics"},
      {"cdg=cut.cdg&t=3&still",
       "cut.cdg: the file is not CD+G: its length, " + std::to_string(cut_length) +
           " bytes, is not a whole number of 96-byte packets (40 bytes past the last whole one)"},
      {"cdg=empty.cdg", "empty.cdg: the file is empty: it holds no CD+G packs"},
      {"cdg=missing.cdg", "could not load missing.cdg: HTTP 404 Not Found"},
      {"cdg=missing.cdg&t=3&still", "could not load missing.cdg: HTTP 404 Not Found"},
      {"cdg=demo.cdg&mode=CDG", "unknown mode \"CDG\": cdg or cdeg"},
      {"cdg=demo.cdg&t=soon&still", "t=soon: a time in seconds, such as 61.5"},
      // Numbers JavaScript reads that are no time a host writes.
      {"cdg=demo.cdg&t=Infinity", "t=Infinity: a time in seconds, such as 61.5"},
      {"cdg=demo.cdg&t=1e400", "t=1e400: a time in seconds, such as 61.5"},
      {"cdg=demo.cdg&t=0x10", "t=0x10: a time in seconds, such as 61.5"},
      {"cdg=", "cdg= names no song: give its address, ?cdg=URL"},
  };
  std::vector<std::string> pages;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    pages.push_back("page" + std::to_string(index) + "=" + cases[index].query);
  }
  const RunResult run = folder.browse("open_pages.mjs", pages);
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> notes = folder.notes("pages.txt");
  ASSERT_EQ(notes.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    EXPECT_EQ(notes[index], "page" + std::to_string(index) + "\tfailed\t\t" + cases[index].message)
        << cases[index].query;
  }
  // In the still view the message stands in place of the picture: no blank box above it.
  const std::vector<std::string> boxes = folder.notes("boxes.txt");
  ASSERT_EQ(boxes.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    if (cases[index].query.ends_with("&still")) {
      EXPECT_EQ(boxes[index], "page" + std::to_string(index) + " 0x0") << cases[index].query;
    }
  }
}

// The same from the file input, and a sound that cannot be loaded or played: the song plays
// without it, and the page says why in its own words.
TEST(PageMessages, SayWhatAChosenFileIsAndWhenTheSoundCannotBeLoaded) {
  TILEGRAB_SKIP_WITHOUT_WEB_PLAYER();
  const PlayerFolder folder;
  folder.link("demo.cdg", demo_sample_path());
  ASSERT_NO_FATAL_FAILURE(make_with_ffmpeg(folder.file("song.mp3"), {}));
  write_file(folder.file("noise.mp3"), std::vector<std::uint8_t>(5000, 0x5a));
  const RunResult run =
      folder.browse("play_steps.mjs", {"open:", "choose:" + folder.file("song.mp3"),
                                       "open:cdg=demo.cdg&audio=missing.mp3", "message", "seek:6",
                                       "shot:6", "open:cdg=demo.cdg&audio=noise.mp3", "message"});
  TILEGRAB_SKIP_WITHOUT_BROWSER(run);
  ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
  const std::vector<std::string> notes = folder.notes("steps.txt");
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0],
            std::string("choose failed song.mp3: the file looks like an MP3 file") + kSoundAdvice);
  EXPECT_EQ(notes[1],
            "message could not load the sound missing.mp3: HTTP 404 Not Found; the pictures play "
            "without it");
  EXPECT_EQ(notes[2].rfind("shot 6 6 1800 ", 0), 0u) << notes[2];
  EXPECT_EQ(notes[3],
            "message could not play the sound noise.mp3: the browser cannot play this kind of "
            "sound, or it is no sound; the pictures play without it");
}

}  // namespace
}  // namespace tilegrab::testing
