// video_library_test.cpp - tilegrab-video on folders of songs: every song's video beside it or
// under --out-dir, a rerun that skips what is up to date, the summary and the status, two songs
// of one video, a folder at a video's name, a song's run that dies without taking the others,
// songs' runs that end with the folder run, and an interruption that leaves nothing half-made
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/unnamed_files.hpp"
#include "support/zip_builder.hpp"
#include "video/library_fixture.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kFailed = 101;

// A library below `dir`/lib: a song with its sound in a folder of its own, a song without
// sound in upper case, a song cut short, and a file that macOS leaves beside songs.
struct Library {
  TempDir dir;
  std::string root = dir.file("lib");

  explicit Library(bool with_broken_song = true) {
    make_folder(root);
    make_folder(root + "/Artist A");
    write_file(root + "/Artist A/Song.cdg", song_of(1));
    write_tone(root + "/Artist A/Song.mp3", 1.0);
    write_file(root + "/Artist A/QUIET.CDG", song_of(1));
    write_file(root + "/Artist A/._Song.cdg", std::vector<std::uint8_t>(4096, 0));
    if (with_broken_song) {
      const std::vector<std::uint8_t> song = song_of(1);
      write_file(root + "/broken.cdg", std::span(song).first(1000));
    }
  }
};

const std::string kBrokenLine = "  \"lib/broken.cdg\": check failed: cdg file length % 96 == 0\n";

// A zipped pair with a WAV beside it besides: the zip's own MP3 is its sound.
void add_zipped_song(const Library& library) {
  const TempDir sound;
  write_tone(sound.file("tone.mp3"), 1.0);
  write_file(library.root + "/Zipped.ZIP",
             crafted_zip({{.name = "Zipped.cdg", .content = song_of(1)},
                          {.name = "Zipped.mp3", .content = read_file(sound.file("tone.mp3"))}}));
  write_tone(library.root + "/Zipped.wav", 1.0, "wav");
}

TEST(VideoLibrary, EverySongsVideoBesideItTheFailedOnesInTheSummary) {
  const Library library;
  add_zipped_song(library);
  const RunResult result = run_tilegrab_video({"lib"}, library.dir.path());
  EXPECT_EQ(result.exit_status, kFailed) << result.stderr_text;
  EXPECT_EQ(
      files_below(library.root),
      (std::vector<std::string>{"Artist A/._Song.cdg", "Artist A/QUIET.CDG", "Artist A/QUIET.mp4",
                                "Artist A/Song.cdg", "Artist A/Song.mp3", "Artist A/Song.mp4",
                                "Zipped.ZIP", "Zipped.mp4", "Zipped.wav", "broken.cdg"}));
  // The broken song's own report as it ended, then the summary.
  EXPECT_NE(result.stderr_text.find("input: \"lib/broken.cdg\" has 40 bytes past"),
            std::string::npos)
      << result.stderr_text;
  EXPECT_TRUE(result.stderr_text.ends_with(
      "tilegrab-video: 3 converted (1 without sound), 0 skipped, 1 failed\n" + kBrokenLine))
      << result.stderr_text;
  EXPECT_EQ(media_durations(library.root + "/Artist A/Song.mp4").audio_codec, "mp3");
  EXPECT_EQ(media_durations(library.root + "/Artist A/QUIET.mp4").audio, -1);
  EXPECT_EQ(media_durations(library.root + "/Zipped.mp4").audio_codec, "mp3");

  // Each video is the one the song's own command line makes, byte for byte.
  const RunResult alone = run_tilegrab_video(
      {"lib/Artist A/Song.cdg", library.dir.file("alone.mp4")}, library.dir.path());
  ASSERT_EQ(alone.exit_status, 0) << alone.stderr_text;
  EXPECT_EQ(alone.stderr_text, "tilegrab-video: sound from \"lib/Artist A/Song.mp3\"\n");
  EXPECT_TRUE(read_file(library.dir.file("alone.mp4")) ==
              read_file(library.root + "/Artist A/Song.mp4"));
}

// A rerun makes only what is not up to date: a video made from its song and its sound as they
// are stays as it is, and another sound makes that song again.
TEST(VideoLibrary, ARerunSkipsWhatIsUpToDate) {
  const Library library;
  ASSERT_EQ(run_tilegrab_video({"lib"}, library.dir.path()).exit_status, kFailed);
  const std::string song_video = library.root + "/Artist A/Song.mp4";
  const std::string quiet_video = library.root + "/Artist A/QUIET.mp4";
  const std::vector<std::uint8_t> song_bytes = read_file(song_video);
  const timespec song_time = modified(song_video);
  const timespec quiet_time = modified(quiet_video);

  const RunResult again = run_tilegrab_video({"lib"}, library.dir.path());
  EXPECT_EQ(again.exit_status, kFailed);
  EXPECT_TRUE(again.stderr_text.ends_with("tilegrab-video: 0 converted, 2 skipped, 1 failed\n" +
                                          kBrokenLine))
      << again.stderr_text;
  EXPECT_TRUE(read_file(song_video) == song_bytes);
  EXPECT_EQ(modified(song_video).tv_nsec, song_time.tv_nsec);
  EXPECT_EQ(modified(quiet_video).tv_nsec, quiet_time.tv_nsec);

  // The sound is another after the video was made.
  write_tone(library.root + "/Artist A/Song.mp3", 2.0);
  const RunResult changed = run_tilegrab_video({"lib"}, library.dir.path());
  EXPECT_TRUE(changed.stderr_text.ends_with("tilegrab-video: 1 converted, 1 skipped, 1 failed\n" +
                                            kBrokenLine))
      << changed.stderr_text;
  EXPECT_EQ(modified(quiet_video).tv_nsec, quiet_time.tv_nsec);
}

// A run that changes the songs names each video with the change, beside the song's own video,
// which it leaves as it is; each is the video the song's own command line makes, and a rerun
// with the same change skips it.
TEST(VideoLibrary, AChangedSongsVideoLiesBesideItsOwn) {
  const Library library(false);
  ASSERT_EQ(run_tilegrab_video({"lib"}, library.dir.path()).exit_status, 0);
  const std::string own_video = library.root + "/Artist A/Song.mp4";
  const std::vector<std::uint8_t> own = read_file(own_video);
  const RunResult changed =
      run_tilegrab_video({"--key", "2", "--tempo", "0.8", "lib"}, library.dir.path());
  ASSERT_EQ(changed.exit_status, 0) << changed.stderr_text;
  EXPECT_EQ(changed.stderr_text,
            "tilegrab-video: \"lib/Artist A/QUIET.CDG\" -> \"lib/Artist A/QUIET [key +2, tempo "
            "0.8].mp4\", without sound\n"
            "tilegrab-video: \"lib/Artist A/Song.cdg\" -> \"lib/Artist A/Song [key +2, tempo "
            "0.8].mp4\", sound from \"lib/Artist A/Song.mp3\"\n"
            "tilegrab-video: 2 converted (1 without sound), 0 skipped, 0 failed\n");
  EXPECT_EQ(files_below(library.root),
            (std::vector<std::string>{
                "Artist A/._Song.cdg", "Artist A/QUIET [key +2, tempo 0.8].mp4",
                "Artist A/QUIET.CDG", "Artist A/QUIET.mp4", "Artist A/Song [key +2, tempo 0.8].mp4",
                "Artist A/Song.cdg", "Artist A/Song.mp3", "Artist A/Song.mp4"}));
  EXPECT_TRUE(read_file(own_video) == own);

  const RunResult alone = run_tilegrab_video(
      {"--tempo", "0.8", "--key", "2", "lib/Artist A/Song.cdg", "alone.mp4"}, library.dir.path());
  ASSERT_EQ(alone.exit_status, 0) << alone.stderr_text;
  EXPECT_TRUE(read_file(library.dir.file("alone.mp4")) ==
              read_file(library.root + "/Artist A/Song [key +2, tempo 0.8].mp4"));
  const RunResult again =
      run_tilegrab_video({"--key", "2", "--tempo", "0.8", "lib"}, library.dir.path());
  EXPECT_EQ(again.stderr_text, "tilegrab-video: 0 converted, 2 skipped, 0 failed\n");
}

// --out-dir puts the videos in the folders the songs lie in below their folder, made where
// they are missing, in the container --format names; the library itself gets nothing new.
TEST(VideoLibrary, OutDirMirrorsTheFolders) {
  const Library library(false);
  const std::vector<std::string> before = files_below(library.root);
  const RunResult result = run_tilegrab_video(
      {"--out-dir", "videos/all", "--format", "mkv", "--jobs", "1", "lib"}, library.dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_EQ(result.stderr_text,
            "tilegrab-video: \"lib/Artist A/QUIET.CDG\" -> \"videos/all/Artist A/QUIET.mkv\", "
            "without sound\n"
            "tilegrab-video: \"lib/Artist A/Song.cdg\" -> \"videos/all/Artist A/Song.mkv\", "
            "sound from \"lib/Artist A/Song.mp3\"\n"
            "tilegrab-video: 2 converted (1 without sound), 0 skipped, 0 failed\n");
  EXPECT_EQ(files_below(library.dir.file("videos/all")),
            (std::vector<std::string>{"Artist A/QUIET.mkv", "Artist A/Song.mkv"}));
  EXPECT_EQ(files_below(library.root), before);
}

// The longest song starts first, by its packs: a zipped song long in packs but small in bytes
// (its packs deflate well) before a shorter .cdg that is larger than the zip, and ahead of its
// place in the folder's order.
TEST(VideoLibrary, TheLongestSongInPacksStartsFirst) {
  const TempDir dir;
  make_folder(dir.file("lib"));
  std::vector<std::uint8_t> long_song = song_of(1);
  const PackStream quiet = PackStream().add_repeated(empty_pack(), 20 * 300);
  long_song.insert(long_song.end(), quiet.bytes().begin(), quiet.bytes().end());
  write_file(dir.file("lib/z long.zip"), crafted_zip({{.name = "Long.cdg", .content = long_song}}));
  write_file(dir.file("lib/a short.cdg"), song_of(4));
  ASSERT_LT(read_file(dir.file("lib/z long.zip")).size(),
            read_file(dir.file("lib/a short.cdg")).size());
  const RunResult result = run_tilegrab_video({"--jobs", "1", "--no-audio", "lib"}, dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  const timespec long_made = modified(dir.file("lib/z long.mp4"));
  const timespec short_made = modified(dir.file("lib/a short.mp4"));
  EXPECT_TRUE(long_made.tv_sec < short_made.tv_sec ||
              (long_made.tv_sec == short_made.tv_sec && long_made.tv_nsec < short_made.tv_nsec));
}

// Folders and songs may be given together: a song named goes beside itself, and a song named
// and found below a folder is made once.
TEST(VideoLibrary, FoldersAndSongsTogether) {
  const Library library(false);
  make_folder(library.dir.file("other"));
  write_file(library.dir.file("other/-named song.cdg"), song_of(1));
  const RunResult result = run_tilegrab_video(
      {"--no-audio", "--", "lib/Artist A", "other/-named song.cdg", "lib/Artist A/Song.cdg"},
      library.dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
  EXPECT_TRUE(result.stderr_text.ends_with("tilegrab-video: 3 converted, 0 skipped, 0 failed\n"))
      << result.stderr_text;
  EXPECT_NE(result.stderr_text.find(
                "tilegrab-video: \"other/-named song.cdg\" -> \"other/-named song.mp4\", "
                "without sound\n"),
            std::string::npos)
      << result.stderr_text;
  EXPECT_TRUE(file_exists(library.dir.file("other/-named song.mp4")));
  EXPECT_EQ(media_durations(library.root + "/Artist A/Song.mp4").audio, -1) << "--no-audio";
}

// Two songs that would make one video make it once: the second is refused and named.
TEST(VideoLibrary, TwoSongsOfOneVideoMakeItOnce) {
  const Library library(false);
  write_file(library.root + "/Artist A/Song.CDG", song_of(1));
  const RunResult result = run_tilegrab_video({"--no-audio", "lib"}, library.dir.path());
  EXPECT_EQ(result.exit_status, kFailed);
  const std::string twice =
      R"("lib/Artist A/Song.cdg": its video "lib/Artist A/Song.mp4" is that of )"
      R"("lib/Artist A/Song.CDG" too)";
  EXPECT_TRUE(result.stderr_text.starts_with("tilegrab-video: " + twice + "\n"))
      << result.stderr_text;
  EXPECT_TRUE(result.stderr_text.ends_with("tilegrab-video: 2 converted, 0 skipped, 1 failed\n  " +
                                           twice + "\n"))
      << result.stderr_text;
  EXPECT_EQ(
      files_below(library.root),
      (std::vector<std::string>{"Artist A/._Song.cdg", "Artist A/QUIET.CDG", "Artist A/QUIET.mp4",
                                "Artist A/Song.CDG", "Artist A/Song.cdg", "Artist A/Song.mp3",
                                "Artist A/Song.mp4"}));
}

// On a terminal one line shows the whole library's progress (the songs' own runs draw none),
// and goes before the summary; `script` gives the run a terminal and passes on what it shows,
// with each line feed as the terminal's carriage return and line feed.
TEST(VideoLibrary, OneProgressLineOnATerminal) {
  const Library library(false);
  const RunResult result =
      run_shell_script(R"(exec script -qec '"$TILEGRAB_VIDEO" lib' /dev/null)", library.dir.path());
  ASSERT_EQ(result.exit_status, 0) << result.stdout_text;
  EXPECT_TRUE(result.stdout_text.starts_with(
      "\rtilegrab-video: [                    ] 0 of 2 songs, 00:00"))
      << result.stdout_text;
  EXPECT_TRUE(result.stdout_text.ends_with(
      "\r\x1b[Ktilegrab-video: 2 converted (1 without sound), 0 skipped, 0 failed\r\n"))
      << result.stdout_text;
  EXPECT_EQ(result.stdout_text.find(" of 00:01"), std::string::npos) << result.stdout_text;
}

// The process ids of the running children of `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; list >> child;) {
    children.push_back(child);
  }
  return children;
}

// Starts tilegrab-video on `arguments` in `dir` and waits until `count` songs' runs are going.
pid_t start_library_run(const std::vector<std::string>& arguments, const std::string& errors,
                        const std::string& dir, std::size_t count) {
  const pid_t parent = start_program(tilegrab_video_binary(), arguments, errors, dir);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (children_of(parent).size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return parent;
}

// Whether `process` is running: there, and not a zombie that its parent has yet to wait for.
bool is_running(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// What a run started below a folder run: each of its songs' runs, and whether any of those
// started a run of its own, looked at until the folder run ended.
struct RunTree {
  int exit_status = -1;
  std::vector<pid_t> song_runs;
  bool nested = false;
};

RunTree watch_run(const std::vector<std::string>& arguments, const std::string& errors,
                  const std::string& dir) {
  RunTree tree;
  const pid_t parent = start_program(tilegrab_video_binary(), arguments, errors, dir);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (::waitpid(parent, &status, WNOHANG) == 0) {
    for (const pid_t child : children_of(parent)) {
      if (std::find(tree.song_runs.begin(), tree.song_runs.end(), child) == tree.song_runs.end()) {
        tree.song_runs.push_back(child);
      }
      tree.nested = tree.nested || !children_of(child).empty();
    }
    if (tree.nested || std::chrono::steady_clock::now() > deadline) {
      // A run that starts itself again never ends: end it, and its runs with it.
      for (const pid_t child : tree.song_runs) {
        ::kill(child, SIGKILL);
      }
      ::kill(parent, SIGKILL);
      ::waitpid(parent, &status, 0);
      return tree;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  tree.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return tree;
}

// A folder, or a link to one, where a song's video goes fails that song, named, with the run's
// failure status, whichever way the run comes to it: it is no folder to run over, and the song
// has one run at most (none here; a sanitizer's leak check shows as a child as a process ends).
TEST(VideoLibrary, AFolderAtAVideosNameFailsItsSong) {
  struct FolderCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string video;
    bool linked = false;  // the folder is elsewhere, and a symbolic link has the video's name
  };
  for (const FolderCase& test : {
           FolderCase{"AFolderRun", {"lib"}, "lib/C.mp4"},
           FolderCase{"TheSongAndItsVideo", {"lib/C.cdg", "lib/C.mp4"}, "lib/C.mp4"},
           FolderCase{"ALinkToAFolder", {"lib"}, "lib/C.mp4", true},
           FolderCase{"AnotherFormat", {"--format", "mkv", "lib"}, "lib/C.mkv"},
       }) {
    SCOPED_TRACE(test.name);
    const TempDir dir;
    make_folder(dir.file("lib"));
    write_file(dir.file("lib/C.cdg"), song_of(1));
    if (test.linked) {
      make_folder(dir.file("elsewhere"));
      ASSERT_EQ(::symlink("../elsewhere", dir.file(test.video).c_str()), 0);
    } else {
      make_folder(dir.file(test.video));
    }
    const std::string errors = dir.file("errors");
    const RunTree tree = watch_run(test.arguments, errors, dir.path());
    EXPECT_FALSE(tree.nested) << "a song's run started a run of its own";
    EXPECT_EQ(tree.exit_status, kFailed);
    EXPECT_LE(tree.song_runs.size(), 1U) << "more than one run for one song";
    const std::string failure = "\"lib/C.cdg\": its video \"" + test.video + "\" is a folder\n";
    // The link leads out of the folder, and is said to.
    const std::string link = test.linked ? "tilegrab-video: \"lib/C.mp4\": a symbolic link to a "
                                           "folder outside \"lib\"\n"
                                         : "";
    EXPECT_EQ(file_text(errors), "tilegrab-video: " + failure + link +
                                     "tilegrab-video: 0 converted, 0 skipped, 1 failed" +
                                     (test.linked ? ", 1 not followed" : "") + "\n  " + failure);
    // Nothing new: the link is left as it was, and the folder holds nothing.
    const std::vector<std::string> before = test.linked ? std::vector<std::string>{"C.cdg", "C.mp4"}
                                                        : std::vector<std::string>{"C.cdg"};
    EXPECT_EQ(files_below(dir.file("lib")), before);
  }
}

// A folder run killed outright takes its songs' runs with it: each is sent SIGTERM as the folder
// run dies, and removes its temporary file.
TEST(VideoLibrary, SongsRunsEndWithTheFolderRun) {
  const TempDir dir;
  make_folder(dir.file("lib"));
  for (const std::string name : {"a.cdg", "b.cdg", "c.cdg"}) {
    write_file(dir.file("lib/" + name), song_of(600));
  }
  const pid_t parent =
      start_library_run({"--jobs", "2", "--fps", "300", "lib"}, dir.file("errors"), dir.path(), 2);
  const std::vector<pid_t> song_runs = children_of(parent);
  ASSERT_EQ(song_runs.size(), 2U);
  ASSERT_TRUE(wait_until([&] { return unnamed_files_in(dir.file("lib")).size() == 2; }))
      << "the videos were never begun";
  ::kill(parent, SIGKILL);
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  EXPECT_TRUE(
      wait_until([&] { return std::none_of(song_runs.begin(), song_runs.end(), is_running); },
                 std::chrono::seconds(10)));
  EXPECT_EQ(files_below(dir.file("lib")), (std::vector<std::string>{"a.cdg", "b.cdg", "c.cdg"}));
}

// A song's run that ends in a way no report tells (here: killed) is one failed song; the others
// are made, and the run reports it with the rest.
TEST(VideoLibrary, ASongsRunThatDiesTakesNoOtherSongDown) {
  const TempDir dir;
  make_folder(dir.file("lib"));
  write_file(dir.file("lib/long.cdg"), song_of(600));
  write_file(dir.file("lib/short.cdg"), song_of(1));
  const std::string errors = dir.file("errors");
  // The long song is the larger, so it starts first, with the one job there is.
  const pid_t parent =
      start_library_run({"--jobs", "1", "--fps", "300", "lib"}, errors, dir.path(), 1);
  const std::vector<pid_t> children = children_of(parent);
  ASSERT_EQ(children.size(), 1U);
  ::kill(children[0], SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kFailed) << status;
  EXPECT_EQ(file_text(errors),
            "tilegrab-video: \"lib/long.cdg\": the song's run ended by SIGKILL\n"
            "tilegrab-video: \"lib/short.cdg\" -> \"lib/short.mp4\", without sound\n"
            "tilegrab-video: 1 converted (1 without sound), 0 skipped, 1 failed\n"
            "  \"lib/long.cdg\": the song's run ended by SIGKILL\n");
  EXPECT_EQ(files_below(dir.file("lib")),
            (std::vector<std::string>{"long.cdg", "short.cdg", "short.mp4"}));
}

// An interruption reaches every song's run, each removes its temporary file, the summary says
// how far the run came, and the run ends by the signal, as a shell expects.
TEST(VideoLibrary, InterruptedLeavesNoPartialVideoAndEndsByTheSignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const TempDir dir;
    make_folder(dir.file("lib"));
    for (const std::string name : {"a.cdg", "b.cdg", "c.cdg"}) {
      write_file(dir.file("lib/" + name), song_of(600));
    }
    const std::string errors = dir.file("errors");
    const pid_t parent =
        start_library_run({"--jobs", "2", "--fps", "300", "lib"}, errors, dir.path(), 2);
    // Both runs have begun their videos.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (unnamed_files_in(dir.file("lib")).size() < 2 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(unnamed_files_in(dir.file("lib")).size(), 2U) << "the videos were never begun";
    ::kill(parent, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(parent, &status, 0), parent);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(file_text(errors), std::string("tilegrab-video: interrupted by SIG") +
                                     sigabbrev_np(signal) +
                                     ": 0 converted, 0 skipped, 0 failed, 3 not made\n");
    EXPECT_EQ(files_below(dir.file("lib")), (std::vector<std::string>{"a.cdg", "b.cdg", "c.cdg"}));
  }
}

}  // namespace
}  // namespace tilegrab::testing
