// library_upkeep_test.cpp - a library kept for years: every path accounted for, changes found by
// the videos' records whatever the files' times, videos in other keys and tempos, duplicates,
// several folders into one out-dir, a dry run, the log, and shards that make each video once
// between them
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"
#include "video/library_fixture.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

// A newline at the end of the text gives no empty last line, so for a log the number of lines is
// the number of its records.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The endings are the three that --format can give, in lower case; a video left under any other
// ending would not be counted.
bool is_video(const std::string& path) {
  return path.ends_with(".mp4") || path.ends_with(".mkv") || path.ends_with(".mov");
}

// The videos below `dir`, as paths below it.
std::vector<std::string> videos_below(const std::string& dir) {
  std::vector<std::string> videos = files_below(dir);
  // Erasing keeps the order of files_below, and the tests compare whole lists, so the expected
  // videos must be written in that order too.
  std::erase_if(videos, [](const std::string& path) { return !is_video(path); });
  return videos;
}

// The length decides the bytes: two songs of the same length are identical, and a test that needs
// changed content has to ask for another number of seconds.
void write_song(const TempDir& dir, const std::string& name, int seconds = 1) {
  write_file(dir.file(name), song_of(seconds));
}

void write_sound(const TempDir& dir, const std::string& name) {
  write_tone(dir.file(name), 1.0);
}

// A zip of `cdg` and, where `sound` is named, a tone of that name.
void write_zip(const TempDir& dir, const std::string& name, const std::string& cdg,
               const std::string& sound = "") {
  // These are the same bytes write_song makes by default, so a zip beside a one-second pair really
  // holds the same song.
  std::vector<ZipEntry> entries{{.name = cdg, .content = song_of(1)}};
  if (!sound.empty()) {
    // The tone is made in a folder of its own, so that no stray tone.mp3 lies in the library,
    // where it would be listed among its files. It is read into the entry before that folder goes
    // out of scope.
    const TempDir made;
    write_tone(made.file("tone.mp3"), 1.0);
    entries.push_back({.name = sound, .content = read_file(made.file("tone.mp3"))});
  }
  write_file(dir.file(name), crafted_zip(entries));
}

// The target is stored as written and resolved from the folder the link lies in, not from `dir`:
// "../elsewhere" in lib/more means the folder beside lib. It need not exist yet, which lets two
// links point at each other.
void link_to(const TempDir& dir, const std::string& target, const std::string& name) {
  ASSERT_EQ(::symlink(target.c_str(), dir.file(name).c_str()), 0) << name;
}

// A time long before any the tests make: what cp -p, rsync -a, unzip and restores leave.
constexpr timespec kOldTime{1'000'000'000, 0};

// One library and a run over it: what the run must make, say and end with. Where `first` names
// arguments, a run with them goes before `change`, and the run checked comes after.
struct LayoutCase {
  // Shown with each failure through SCOPED_TRACE, since all the cases run inside one test.
  const char* name{};
  std::function<void(const TempDir&)> build{};
  // Goes after "--jobs 2", as `arguments` does, and the run must end with status 0. When this is
  // empty, `change` is not called either.
  std::vector<std::string> first{};
  std::function<void(const TempDir&)> change{};
  std::vector<std::string> arguments{};
  // Looked for anywhere in the output; lines that are not listed here do not fail the case.
  std::vector<std::string> lines{};             // lines its standard error holds, each whole
  // Written without kPrefix, which the loop adds; the whole line has to match.
  std::string summary{};                        // its standard error's first summary line
  // Sorted paths below the case's folder. Left empty, the videos are not looked at, so an empty
  // list does not mean that there must be none.
  std::vector<std::string> videos{};            // every video below the folder afterwards
  std::function<void(const TempDir&)> check{};  // anything else to look at afterwards
};

// Starts the lines of the program's standard error that the tests compare.
const std::string kPrefix = "tilegrab-video: ";

// The same song twice in one folder: zipped with its sound, and as a pair.
void build_zip_beside_pair(const TempDir& dir) {
  make_folder(dir.file("lib"));
  write_song(dir, "lib/Song.cdg");
  write_sound(dir, "lib/Song.mp3");
  // Inside.mp3 differs from the pair's Song.mp3, so the line about the sound tells which of the
  // two forms the video was made from. Both forms lead to the same video name, Song.mp4, so only
  // one can be taken.
  write_zip(dir, "lib/Song.zip", "Song.cdg", "Inside.mp3");
}

TEST(LibraryUpkeep, EveryLayoutGivesItsVideosLinesAndCounts) {
  // The loop calls `change` whenever `first` is set, and calling an empty std::function throws, so
  // a case that changes nothing between its runs names this one.
  const auto nothing = [](const TempDir&) {};
  const std::vector<LayoutCase> cases{
      {.name = "HardLinksEachGetTheirVideo",
       .build =
           [](const TempDir& dir) {
             make_folder(dir.file("lib"));
             make_folder(dir.file("lib/a"));
             make_folder(dir.file("lib/b"));
             write_song(dir, "lib/a/Song.cdg");
             // Both names lead to one file on the disk. The case expects a video for each name, so
             // songs may not be told apart by their file's identity alone.
             ASSERT_EQ(
                 ::link(dir.file("lib/a/Song.cdg").c_str(), dir.file("lib/b/Same.cdg").c_str()), 0);
           },
       .arguments = {"lib"},
       .lines = {kPrefix + R"("lib/a/Song.cdg" -> "lib/a/Song.mp4", without sound)",
                 kPrefix + R"("lib/b/Same.cdg" -> "lib/b/Same.mp4", without sound)"},
       .summary = "2 converted (2 without sound), 0 skipped, 0 failed",
       .videos = {"lib/a/Song.mp4", "lib/b/Same.mp4"}},
      {.name = "SymbolicLinksInsideAreSongsAndOutsideAreNamed",
       .build =
           [](const TempDir& dir) {
             make_folder(dir.file("lib"));
             make_folder(dir.file("elsewhere"));
             write_song(dir, "lib/Song.cdg");
             // The sound bears the link's name, not its target's. It therefore goes with
             // alias.cdg, while Song.cdg, the file the link leads to, is expected without sound.
             write_sound(dir, "lib/alias.mp3");
             write_song(dir, "elsewhere/Out.cdg");
             // The target lies in the library, so the link counts as a song of its own and gets a
             // video under its own name.
             link_to(dir, "Song.cdg", "lib/alias.cdg");
             // This link and the next lead out of lib, one to a song and one to a folder. They are
             // the two not followed in the summary, and Out.cdg gets no video.
             link_to(dir, "../elsewhere/Out.cdg", "lib/out.cdg");
             link_to(dir, "../elsewhere", "lib/more");
           },
       .arguments = {"lib"},
       .lines = {kPrefix + R"("lib/more": a symbolic link to a folder outside "lib")",
                 kPrefix + R"("lib/out.cdg": a symbolic link to a song outside "lib")",
                 kPrefix + R"("lib/Song.cdg" -> "lib/Song.mp4", without sound)",
                 kPrefix + R"("lib/alias.cdg" -> "lib/alias.mp4", sound from "lib/alias.mp3")"},
       .summary = "2 converted (1 without sound), 0 skipped, 0 failed, 2 not followed",
       .videos = {"lib/Song.mp4", "lib/alias.mp4"}},
      {.name = "LoopsAreNamedAndTheSongsMadeOnce",
       .build =
           [](const TempDir& dir) {
             make_folder(dir.file("lib"));
             make_folder(dir.file("lib/A"));
             write_song(dir, "lib/A/Song.cdg");
             // From lib/A the target is lib itself, so a walk that followed the link would come
             // upon A/Song.cdg again and again, at ever longer paths.
             link_to(dir, "..", "lib/A/up");
             // The two links name each other, so neither ever reaches a file. With the link to the
             // folder above they make the three not followed in the summary.
             link_to(dir, "y.cdg", "lib/x.cdg");
             link_to(dir, "x.cdg", "lib/y.cdg");
           },
       .arguments = {"lib"},
       .lines = {kPrefix + R"("lib/A/up": a symbolic link to a folder that holds it, a loop)",
                 kPrefix + R"("lib/x.cdg": a loop of symbolic links)"},
       .summary = "1 converted (1 without sound), 0 skipped, 0 failed, 3 not followed",
       .videos = {"lib/A/Song.mp4"}},
      {.name = "AZipBesideItsPairIsADuplicate",
       .build = build_zip_beside_pair,
       .arguments = {"lib"},
       .lines = {kPrefix +
                     R"("lib/Song.cdg": a duplicate of "lib/Song.zip", which --prefer zip takes)",
                 kPrefix +
                     R"("lib/Song.zip" -> "lib/Song.mp4", sound from "Inside.mp3" in its zip)"},
       .summary = "1 converted, 0 skipped, 1 duplicate, 0 failed",
       .videos = {"lib/Song.mp4"}},
      {.name = "PreferPairTakesThePair",
       .build = build_zip_beside_pair,
       .arguments = {"--prefer", "pair", "lib"},
       .lines = {kPrefix +
                     R"("lib/Song.zip": a duplicate of "lib/Song.cdg", which --prefer pair takes)",
                 kPrefix + R"("lib/Song.cdg" -> "lib/Song.mp4", sound from "lib/Song.mp3")"},
       .summary = "1 converted, 0 skipped, 1 duplicate, 0 failed",
       .videos = {"lib/Song.mp4"}},
      {.name = "TwoFoldersIntoOneOutDirKeepTheirNames",
       .build =
           [](const TempDir& dir) {
             // The song has the same name in both folders, so the videos would collide at
             // v/Other.mp4 if the folder's name were not kept. The run names the second folder as
             // "B/", and its videos must still go to v/B.
             for (const std::string folder : {"A", "B"}) {
               make_folder(dir.file(folder));
               write_song(dir, folder + "/Other.cdg");
             }
           },
       .arguments = {"--out-dir", "v", "A", "B/"},
       .lines = {kPrefix + R"("A/Other.cdg" -> "v/A/Other.mp4", without sound)",
                 kPrefix + R"("B/Other.cdg" -> "v/B/Other.mp4", without sound)"},
       .summary = "2 converted (2 without sound), 0 skipped, 0 failed",
       .videos = {"v/A/Other.mp4", "v/B/Other.mp4"}},
      {.name = "SongsNamedAloneGoIntoTheOutDir",
       .build =
           [](const TempDir& dir) {
             // A song named by its own path leaves its folder behind: sub/b.cdg is expected at
             // v/b.mp4, not at v/sub/b.mp4.
             make_folder(dir.file("sub"));
             write_song(dir, "a.cdg");
             write_song(dir, "sub/b.cdg");
           },
       .arguments = {"--out-dir", "v", "a.cdg", "sub/b.cdg"},
       .lines = {kPrefix + R"("a.cdg" -> "v/a.mp4", without sound)"},
       .summary = "2 converted (2 without sound), 0 skipped, 0 failed",
       .videos = {"v/a.mp4", "v/b.mp4"}},
      {.name = "ASongReplacedWithItsOldTimesIsMadeAgain",
       .build = [](const TempDir& dir) { write_song(dir, "Song.cdg"); },
       .first = {"."},
       .change =
           [](const TempDir& dir) {
             // The time has to be read before the song is written again, as writing changes it,
             // and put back afterwards. The song then differs from the first run's in content and
             // length alone, and a comparison of times would find nothing new.
             const timespec old = modified(dir.file("Song.cdg"));
             write_song(dir, "Song.cdg", 3);
             set_modified(dir.file("Song.cdg"), old);
           },
       .arguments = {"--log", "log", "."},
       .summary = "1 converted (1 without sound), 0 skipped, 0 failed",
       .videos = {"Song.mp4"},
       .check =
           [](const TempDir& dir) {
             // The first video was one second long, so a length near three seconds shows that this
             // one was made from the new song.
             EXPECT_NEAR(media_durations(dir.file("Song.mp4")).video, 3.0, 0.1);
             // The run's reason for making a video is looked for in the log, which is why this
             // case passes --log.
             EXPECT_NE(file_text(dir.file("log")).find(R"("reason":"the song has changed")"),
                       std::string::npos);
           }},
      {.name = "ASoundAddedWithAnOldTimeIsTaken",
       .build = [](const TempDir& dir) { write_song(dir, "Song.cdg"); },
       .first = {"."},
       .change =
           [](const TempDir& dir) {
             // The sound is dated long before the video that the first run made, so a rule that
             // looks for files newer than the video would pass it over.
             write_sound(dir, "Song.mp3");
             set_modified(dir.file("Song.mp3"), kOldTime);
           },
       .arguments = {"."},
       .lines = {kPrefix + R"("./Song.cdg" -> "./Song.mp4", sound from "./Song.mp3")"},
       .summary = "1 converted, 0 skipped, 0 failed",
       .videos = {"Song.mp4"},
       .check =
           [](const TempDir& dir) {
             // The first video had no sound at all, so an audio codec here can only come from the
             // added file.
             EXPECT_EQ(media_durations(dir.file("Song.mp4")).audio_codec, "mp3");
           }},
      {.name = "ATouchedSongIsUpToDate",
       .build =
           [](const TempDir& dir) {
             write_song(dir, "Song.cdg");
             write_sound(dir, "Song.mp3");
           },
       .first = {"."},
       .change =
           [](const TempDir& dir) {
             // One file is put back to 2001 and the other forward to 3,000,000,000 seconds, in
             // 2065, so one is older than the video and one newer. The contents are the same, and
             // the song must be skipped all the same.
             set_modified(dir.file("Song.cdg"), kOldTime);
             set_modified(dir.file("Song.mp3"), timespec{kOldTime.tv_sec * 3, 0});
           },
       .arguments = {"."},
       .summary = "0 converted, 1 skipped, 0 failed",
       .videos = {"Song.mp4"}},
      {.name = "AVideoWithoutARecordIsMadeAgain",
       .build =
           [](const TempDir& dir) {
             // The foreign video is put at the very name the run would write, Song.mp4. That a
             // file of that name exists must not be enough for the song to be skipped.
             write_song(dir, "Song.cdg");
             // A video as another program, or a version before records, makes one.
             const RunResult made =
                 run_program("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i",
                                        "color=c=red:s=64x64:d=1", dir.file("Song.mp4")});
             ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
           },
       .arguments = {"."},
       .summary = "1 converted (1 without sound), 0 skipped, 0 failed",
       .videos = {"Song.mp4"}},
      {.name = "AVideoRewrittenInPlaceIsMadeAgain",
       .build = [](const TempDir& dir) { write_song(dir, "Song.cdg"); },
       .first = {"."},
       .change =
           [](const TempDir& dir) {
             // Another program's video written over it keeps the file and its attributes.
             const RunResult made =
                 run_program("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i",
                                        "color=c=red:s=64x64:d=1", dir.file("other.mp4")});
             ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
             // The bytes go into the existing Song.mp4 instead of a rename over it, since a rename
             // would bring in a new file and lose what the old one carried outside its content.
             write_file(dir.file("Song.mp4"), read_file(dir.file("other.mp4")));
             // The spare video must be gone before the run, or the list of videos would hold
             // other.mp4 as well.
             ASSERT_EQ(::unlink(dir.file("other.mp4").c_str()), 0);
           },
       .arguments = {"."},
       .summary = "1 converted (1 without sound), 0 skipped, 0 failed",
       .videos = {"Song.mp4"}},
      {.name = "OtherSettingsMakeItAgain",
       .build = [](const TempDir& dir) { write_song(dir, "Song.cdg"); },
       .first = {"."},
       .change = nothing,
       .arguments = {"--mode", "cdeg", "."},
       .summary = "1 converted (1 without sound), 0 skipped, 0 failed"},
      {.name = "EachKeyIsAVideoBesideTheSongsOwn",
       .build =
           [](const TempDir& dir) {
             write_song(dir, "Song.cdg");
             // The song's own video and the one in key +2 exist before the checked run, which adds
             // key +3. Each has its own file name, so none replaces another and three videos are
             // left.
             for (const std::vector<std::string>& run :
                  {std::vector<std::string>{"."}, std::vector<std::string>{"--key", "2", "."}}) {
               const RunResult made = run_tilegrab_video(run, dir.path());
               ASSERT_EQ(made.exit_status, 0) << made.stderr_text;
             }
           },
       .arguments = {"--key", "3", "."},
       .lines = {kPrefix + R"("./Song.cdg" -> "./Song [key +3].mp4", without sound)"},
       .summary = "1 converted (1 without sound), 0 skipped, 0 failed",
       .videos = {"Song [key +2].mp4", "Song [key +3].mp4", "Song.mp4"},
       .check =
           [](const TempDir& dir) {
             for (const std::vector<std::string>& run :
                  {std::vector<std::string>{"."}, std::vector<std::string>{"--key", "2", "."}}) {
               // The run in key +3 must leave the other two up to date. The whole of standard
               // error is compared, so the summary has to be the only thing said.
               EXPECT_EQ(run_tilegrab_video(run, dir.path()).stderr_text,
                         kPrefix + "0 converted, 1 skipped, 0 failed\n");
             }
             // The change for people in the comment, the record of the settings in the
             // description: two tags, neither written over.
             const std::vector<std::string> tags = container_tags(dir.file("Song [key +3].mp4"));
             // The tags come as name=value strings, and this one must match whole, with nothing
             // before or after the settings.
             EXPECT_NE(std::find(tags.begin(), tags.end(), "comment=key=+3 tempo=1 channel=both"),
                       tags.end());
             // Only the start of the tag and the last settings in it are checked, as the rest
             // depends on the song. The quotation mark after "both" is part of the text searched
             // for and pins the end of the settings.
             EXPECT_TRUE(std::any_of(tags.begin(), tags.end(), [](const std::string& tag) {
               return tag.starts_with("description=") &&
                      tag.find(R"(frames=screens key=+3 tempo=1 channel=both")") !=
                          std::string::npos;
             }));
           }},
      {.name = "AVideoRenamedToAnotherTempoIsMadeAgainAtIt",
       .build = [](const TempDir& dir) { write_song(dir, "Song.cdg"); },
       .first = {"--format", "mov", "--tempo", "0.8", "."},
       .change =
           [](const TempDir& dir) {
             // The file now has the name of a video at tempo 0.9 while its content was made at
             // 0.8. A run that went by the name alone would skip it.
             ASSERT_EQ(::rename(dir.file("Song [tempo 0.8].mov").c_str(),
                                dir.file("Song [tempo 0.9].mov").c_str()),
                       0);
           },
       .arguments = {"--format", "mov", "--tempo", "0.9", "--log", "log", "."},
       .summary = "1 converted (1 without sound), 0 skipped, 0 failed",
       .videos = {"Song [tempo 0.9].mov"},
       .check =
           [](const TempDir& dir) {
             EXPECT_NE(file_text(dir.file("log"))
                           .find(R"("reason":"its video was made with other settings")"),
                       std::string::npos);
             // One second of song at 0.9 lasts 1 / 0.9, about 1.11 s. The renamed video at 0.8
             // would last 1.25 s, well outside the tolerance of 0.05.
             EXPECT_NEAR(media_durations(dir.file("Song [tempo 0.9].mov")).video, 1 / 0.9, 0.05);
           }},
      {.name = "ForceMakesItAgain",
       .build = [](const TempDir& dir) { write_song(dir, "Song.cdg"); },
       .first = {"."},
       .change = nothing,
       .arguments = {"--force", "."},
       .summary = "1 converted (1 without sound), 0 skipped, 0 failed"},
      {.name = "MatroskaAndQuickTimeKeepTheirRecords",
       .build =
           [](const TempDir& dir) {
             make_folder(dir.file("lib"));
             write_song(dir, "lib/Song.cdg");
             write_sound(dir, "lib/Song.mp3");
             // The format is given in capitals here and in small letters in the checked run; both
             // must mean the same Song.mkv. The order is mkv, mov, then mkv again, so the last run
             // has to find its record with the other format's video beside it.
             ASSERT_EQ(run_tilegrab_video({"--format", "MKV", "lib"}, dir.path()).exit_status, 0);
           },
       .first = {"--format", "mov", "lib"},
       .change = nothing,
       .arguments = {"--format", "mkv", "lib"},
       .summary = "0 converted, 1 skipped, 0 failed",
       .videos = {"lib/Song.mkv", "lib/Song.mov"},
       .check =
           [](const TempDir& dir) {
             // The mov video is asked about as well, so each of the two containers has shown that
             // it keeps its record.
             EXPECT_EQ(run_tilegrab_video({"--format", "mov", "lib"}, dir.path()).stderr_text,
                       kPrefix + "0 converted, 1 skipped, 0 failed\n");
           }},
  };
  for (const LayoutCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case gets an empty folder of its own and runs the program in it, which is why the
    // expected lines can hold relative paths such as "lib/Song.cdg".
    const TempDir dir;
    test.build(dir);
    // Two songs may be made at once, so the order of their lines is not fixed; the checks below
    // look each line up and do not compare positions.
    std::vector<std::string> jobs{"--jobs", "2"};
    if (!test.first.empty()) {
      std::vector<std::string> first = jobs;
      first.insert(first.end(), test.first.begin(), test.first.end());
      const RunResult before = run_tilegrab_video(first, dir.path());
      // A failure here leaves the whole test, so the cases after this one do not run; the checks
      // after the second run use EXPECT and let the loop go on.
      ASSERT_EQ(before.exit_status, 0) << before.stderr_text;
      test.change(dir);
    }
    std::vector<std::string> arguments = jobs;
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    const RunResult result = run_tilegrab_video(arguments, dir.path());
    // Duplicates and links that are not followed are reported but are no failure: the cases that
    // hold them expect status 0 as well.
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    const std::vector<std::string> lines = lines_of(result.stderr_text);
    for (const std::string& line : test.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\nin:\n"
                                                                          << result.stderr_text;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), kPrefix + test.summary), lines.end())
        << result.stderr_text;
    if (!test.videos.empty()) {
      EXPECT_EQ(videos_below(dir.path()), test.videos);
    }
    if (test.check) {
      test.check(dir);
    }
  }
}

// The number of the log's records whose outcome is `outcome`.
std::size_t records_with(const std::string& log, const std::string& outcome) {
  std::size_t count = 0;
  for (const std::string& line : lines_of(log)) {
    // The closing quotation mark is part of the search, so an outcome is matched whole and not as
    // the beginning of a longer one.
    count += line.find("\"outcome\":\"" + outcome + "\"") != std::string::npos ? 1 : 0;
  }
  return count;
}

// The value of `key`, a string, in a log record.
std::string field_of(const std::string& record, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = record.find(start);
  if (at == std::string::npos) {
    // A key that is missing gives the same empty text as an empty value, and so does one whose
    // value is not a string. The shard test relies on this to count a record without a sound as a
    // silent video.
    return {};
  }
  const std::size_t from = at + start.size();
  // The value runs to the next quotation mark, so this suits values that hold none: from
  // "video":"lib/a.mp4" it takes lib/a.mp4.
  return record.substr(from, record.find('"', from) - from);
}

// A library of fourteen paths: songs in folders, songs without sound, and a zip beside its pair.
void build_sharded_library(const TempDir& dir) {
  make_folder(dir.file("lib"));
  // Three folders of four songs make twelve paths. The zip and the song directly in lib bring them
  // to fourteen; the sound added below belongs to a song and is no path of its own.
  for (const std::string folder : {"lib/A", "lib/B", "lib/B/C"}) {
    make_folder(dir.file(folder));
    for (int song = 0; song < 4; ++song) {
      write_song(dir, folder + "/Song " + std::to_string(song) + ".cdg");
    }
  }
  write_sound(dir, "lib/A/Song 0.mp3");
  // The zip holds no sound, and the song beside it is its duplicate, so the library gives thirteen
  // videos, and lib/A/Song 0 is the one with sound.
  write_zip(dir, "lib/Song 0.zip", "Song 0.cdg");
  write_song(dir, "lib/Song 0.cdg");
}

// Four shards, run one after another as four machines would, make each video exactly once
// between them; each logs one record for each of its paths, and its summary counts them; a run
// of the whole library afterwards finds all up to date.
TEST(LibraryUpkeep, FourShardsMakeEachVideoOnce) {
  const TempDir dir;
  build_sharded_library(dir);
  // A multiset keeps a video that two shards both report, where a set would hide it. The
  // comparison of the two sizes after the loop depends on that.
  std::multiset<std::string> made;
  // Adds up the log records of the four shards, to be compared with the library's fourteen paths.
  std::size_t paths = 0;
  for (int shard = 1; shard <= 4; ++shard) {
    SCOPED_TRACE(shard);
    // Every shard needs its own log, since the records are counted shard by shard. The logs lie
    // beside lib, not in it, so they are not among the library's files.
    const std::string log = "shard-" + std::to_string(shard) + ".jsonl";
    const RunResult result = run_tilegrab_video(
        {"--jobs", "2", "--shard", std::to_string(shard) + "/4", "--log", log, "lib"}, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    const std::string records = file_text(dir.file(log));
    const std::vector<std::string> lines = lines_of(records);
    std::size_t with_sound = 0;
    for (const std::string& record : lines) {
      if (field_of(record, "outcome") == "made") {
        made.insert(field_of(record, "video"));
        with_sound += field_of(record, "sound").empty() ? 0 : 1;
      }
    }
    paths += lines.size();
    const std::size_t converted = records_with(records, "made");
    // The expected summary is built from the log, so that the test need not know which shard a
    // path falls to. Four records made, one of them with sound, give "4 converted (3 without
    // sound)".
    std::string summary = kPrefix + std::to_string(converted) + " converted";
    if (converted > with_sound) {
      summary += " (" + std::to_string(converted - with_sound) + " without sound)";
    }
    summary += ", 0 skipped";
    // The library holds a single duplicate, so the count is fixed at 1, and the shards that do not
    // have it leave the phrase out.
    if (records_with(records, "duplicate") > 0) {
      summary += ", 1 duplicate";
    }
    // Whatever this shard did not log belongs to the others: with four records it must say "10 in
    // other shards".
    summary += ", 0 failed, " + std::to_string(14 - lines.size()) + " in other shards";
    // The summary has to be the last thing said; the lines for the songs before it are not
    // compared.
    EXPECT_TRUE(result.stderr_text.ends_with(summary + "\n")) << result.stderr_text;
  }
  EXPECT_EQ(paths, 14U);
  const std::vector<std::string> videos = videos_below(dir.path());
  // The videos that the logs claim are held against the files on the disk, so neither an
  // unreported video nor a reported one without a file gets through.
  EXPECT_EQ(made.size(), videos.size());
  EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), made.size()) << "made twice";
  EXPECT_EQ(videos.size(), 13U);
  // Without --shard the run covers all fourteen paths, and it must accept the records in videos
  // made by four separate runs.
  const RunResult whole = run_tilegrab_video({"lib"}, dir.path());
  // The line that names the duplicate comes before the summary, so the comparison starts at the
  // summary and runs to the end of the output.
  EXPECT_EQ(whole.stderr_text.substr(whole.stderr_text.find(kPrefix + "0 converted")),
            kPrefix + "0 converted, 13 skipped, 1 duplicate, 0 failed\n");
}

// A dry run says what a run would do with every path and makes nothing: the songs to make with
// their sounds and why, the songs skipped, duplicates and links; its log holds the same.
TEST(LibraryUpkeep, ADryRunSaysWhatWouldBeDoneAndMakesNothing) {
  const TempDir dir;
  make_folder(dir.file("lib"));
  write_song(dir, "lib/Song.cdg");
  write_sound(dir, "lib/Song.mp3");
  write_song(dir, "lib/Other.cdg");
  // The song exists as a zip and as a .cdg, which gives the dry run a duplicate to name and a zip
  // to take.
  write_zip(dir, "lib/Other.zip", "Other.cdg");
  write_song(dir, "lib/Done.cdg");
  // This video is made by a run of one song, with both paths named. The dry run over the folder
  // must still find it up to date, so the two kinds of run have to leave records that agree.
  ASSERT_EQ(run_tilegrab_video({"lib/Done.cdg", "lib/Done.mp4"}, dir.path()).exit_status, 0);
  link_to(dir, "/", "lib/root");
  // Taken after Done.mp4 is made and before the dry run, so that any difference later is the dry
  // run's doing.
  const std::vector<std::string> before = files_below(dir.path());
  const RunResult result = run_tilegrab_video({"--dry-run", "--log", "log", "lib"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
  // One line for each path, compared with its order. The plan goes to standard output and the
  // summary to standard error, and the zip's sound is left open with "if it holds one".
  EXPECT_EQ(result.stdout_text,
            "skip \"lib/Done.cdg\" -> \"lib/Done.mp4\", without sound (up to date)\n"
            "duplicate \"lib/Other.cdg\": a duplicate of \"lib/Other.zip\", which --prefer zip "
            "takes\n"
            "make \"lib/Other.zip\" -> \"lib/Other.mp4\", sound from its zip, if it holds one (no "
            "video yet)\n"
            "make \"lib/Song.cdg\" -> \"lib/Song.mp4\", sound from \"lib/Song.mp3\" (no video "
            "yet)\n"
            "not followed \"lib/root\": a symbolic link to a folder outside \"lib\"\n");
  EXPECT_EQ(result.stderr_text,
            kPrefix + "dry run: 2 to convert, 1 skipped, 1 duplicate, 0 failed, 1 not followed\n");
  const std::string log = file_text(dir.file("log"));
  // Two to make, one skipped, one duplicate and one link make five records; Song.mp3 and Done.mp4
  // have none of their own.
  EXPECT_EQ(lines_of(log).size(), 5U);
  EXPECT_EQ(records_with(log, "to make"), 2U);
  std::vector<std::string> after = files_below(dir.path());
  // The log was asked for and is the one new file allowed; without it the lists must be equal.
  std::erase(after, "log");
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace tilegrab::testing
