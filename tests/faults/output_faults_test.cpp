// output_faults_test.cpp - what either program does with each kind of name it is given to write,
// and output paths that cannot take a file: full disks, folders, gaps
//
// Each failing case ends the run with status 101 and the one message for its cause, after the
// progress lines of the frames due so far; it leaves any frame written before the failure whole
// and creates no folder. This is the one place for the faults of the output side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/os_error.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kFailed = 101;
constexpr const char* kInput = "in.cdg";
constexpr const char* kFirstHeldFrame = "out_0000001.png";
constexpr const char* kSecondHeldFrame = "out_0000005.png";
constexpr std::uint8_t kBackground = 0;
const Rgb kBackgroundColor{0, 0, 15};  // shown as (8, 8, 248)

// A table load at pack 0, then two screens held for 3 packs each (from packs 1 and 5), so with
// --held-frames 3 the frames kFirstHeldFrame and kSecondHeldFrame are written.
PackStream two_held_screens() {
  EightColors colors{};
  colors[kBackground] = kBackgroundColor;
  colors[1] = Rgb{15, 15, 0};
  PackStream stream;
  stream.add(load_color_table_low(colors));
  stream.add_repeated(empty_pack(), 3).add(memory_preset(1));
  stream.add_repeated(empty_pack(), 3).add(memory_preset(2));
  return stream.pad_to_packet();
}

std::vector<std::uint8_t> background_frame() {
  std::vector<std::uint8_t> pixels;
  for (std::size_t pixel = 0; pixel < 312 * 216; ++pixel) {
    pixels.insert(pixels.end(), {8, 8, 248});
  }
  return pixels;
}

struct OutputFaultCase {
  const char* name;
  std::vector<std::string> arguments;  // after the input path, run inside the temp folder
  std::function<void(const TempDir&)> prepare;
  std::string progress;               // standard error before the report: one line per frame due
  std::string message;                // the report's last line
  bool first_frame_kept = false;      // kFirstHeldFrame was written before the failure
  std::vector<std::string> absent{};  // paths that must not exist afterwards
};

void PrintTo(const OutputFaultCase& test, std::ostream* out) {
  *out << test.name;
}

void link_to_full_device(const TempDir& dir, const char* name) {
  ASSERT_EQ(::symlink("/dev/full", dir.file(name).c_str()), 0);
}

class OutputFaultTest : public ::testing::TestWithParam<OutputFaultCase> {};

TEST_P(OutputFaultTest, EndsWithTheMessageAndKeepsEarlierFrames) {
  const OutputFaultCase& test = GetParam();
  if (!file_exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
  const TempDir dir;
  write_file(dir.file(kInput), two_held_screens().bytes());
  test.prepare(dir);
  std::vector<std::string> arguments{kInput};
  arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());

  const RunResult result = run_tilegrab(arguments, dir.path());
  EXPECT_EQ(result.exit_status, kFailed);
  const std::string report_start = test.progress + "tilegrab: failed at ";
  EXPECT_EQ(result.stderr_text.substr(0, report_start.size()), report_start) << result.stderr_text;
  EXPECT_EQ(message_line(result.stderr_text), test.message) << result.stderr_text;
  if (test.first_frame_kept) {
    EXPECT_EQ(read_png(dir.file(kFirstHeldFrame)).pixels, background_frame());
  }
  for (const std::string& path : test.absent) {
    EXPECT_FALSE(file_exists(dir.file(path))) << path;
  }
}

// What is under a name after a run.
enum class Left : std::uint8_t {
  output,   // the run's output, whole (a PNG that libpng reads, or a video of the song's second)
  old,      // the file that was there, byte for byte
  nothing,  // no file
  fifo,     // the FIFO that was there
  device,   // the device that was there
  folder,   // the empty folder that was there
  link,     // the symbolic link that was there
};

enum class Program : std::uint8_t { snapshot, video };

// Paths and commands say "$X" for the output's extension: png or mp4.
struct NameCase {
  const char* name;
  Program program;
  std::string prepare;  // shell commands run in the folder first; "old" is the old file's text
  std::string path;     // the output name given
  int status;
  std::string message;  // the report's last line; "" for a run that succeeds
  Left at_name;
  std::string link{};    // what the symbolic link at `path` must still say
  std::string target{};  // where that link leads in the end, which holds `at_target`
  Left at_target = Left::nothing;
  bool read_only_folder = false;  // the run may not write to the folder, even as root
};

void PrintTo(const NameCase& test, std::ostream* out) {
  *out << test.name;
}

const std::string kOld = "old";

void expect_left(const std::string& path, Left left, Program program, const std::string& fifo_got) {
  SCOPED_TRACE(path);
  struct stat status {};
  const bool exists = ::lstat(path.c_str(), &status) == 0;
  switch (left) {
    case Left::output:
      ASSERT_TRUE(exists && S_ISREG(status.st_mode));
      if (program == Program::snapshot) {
        EXPECT_EQ(read_png(path).pixels.size(), 312U * 216U * 3U);
      } else {
        EXPECT_NEAR(media_durations(path).video, 1.0, 0.05);
        // The index was moved before the media data: the file was read back as it was made.
        EXPECT_EQ(top_level_boxes(path).at(1), "moov");
      }
      break;
    case Left::old: {
      const std::vector<std::uint8_t> bytes = read_file(path);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kOld + "\n");
      break;
    }
    case Left::nothing:
      EXPECT_FALSE(exists);
      break;
    case Left::fifo:
      EXPECT_TRUE(exists && S_ISFIFO(status.st_mode));
      // What its reader read is the whole output.
      expect_left(fifo_got, Left::output, program, "");
      break;
    case Left::device:
      EXPECT_TRUE(exists && S_ISCHR(status.st_mode));
      break;
    case Left::folder:
      EXPECT_TRUE(exists && S_ISDIR(status.st_mode));
      EXPECT_EQ(folder_entries(path), std::vector<std::string>{});
      break;
    case Left::link:
      EXPECT_TRUE(exists && S_ISLNK(status.st_mode));
      break;
  }
}

class OutputName : public ::testing::TestWithParam<NameCase> {};

// Every kind of name, the same in both programs: a new name or a regular file gets the output
// whole; a link is followed to its target, which gets it, and stays; a FIFO or a device is written
// in place; a folder is refused, and so is a file that cannot be replaced whole, which stays as
// it was. Nothing else is left in the folder.
TEST_P(OutputName, GetsTheOutputAsItsKindSays) {
  const NameCase& test = GetParam();
  const TempDir dir;
  write_file(dir.file("song.cdg"), red_song());
  const bool snapshot = test.program == Program::snapshot;
  // The text with "$X" made the extension, and a path made one in the test's folder.
  const auto expanded = [&](std::string text) {
    for (std::size_t at = text.find("$X"); at != std::string::npos; at = text.find("$X")) {
      text.replace(at, 2, snapshot ? "png" : "mp4");
    }
    return text;
  };
  const auto in_folder = [&](const std::string& path) {
    return path.starts_with("/") ? path : dir.file(path);
  };
  const std::string output = expanded(test.path);
  const std::string run = snapshot ? R"("$TILEGRAB" song.cdg ")" + output + R"(" 300)"
                                   : R"("$TILEGRAB_VIDEO" --no-audio song.cdg ")" + output + "\"";
  // Root may write into any folder; the run is made to go without that right.
  const std::string as_user =
      test.read_only_folder && ::geteuid() == 0 ? "setpriv --bounding-set -dac_override " : "";
  const RunResult result =
      run_shell_script("set -e; " + expanded(test.prepare) + "\nset +e; " + as_user + run +
                           "; status=$?; wait; chmod -R u+w .; exit $status",
                       dir.path());

  EXPECT_EQ(result.exit_status, test.status) << result.stderr_text;
  if (test.message.empty()) {
    EXPECT_EQ(result.stderr_text, "");
  } else {
    EXPECT_EQ(message_line(result.stderr_text), test.message) << result.stderr_text;
    EXPECT_EQ(hint_line(result.stderr_text), "output: \"" + output + "\"");
  }
  expect_left(in_folder(output), test.at_name, test.program, dir.file("got"));
  if (!test.link.empty()) {
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(in_folder(output), error).string(),
              expanded(test.link));
    expect_left(in_folder(expanded(test.target)), test.at_target, test.program, "");
  }
  for (const std::string& entry : folder_entries(dir.path())) {
    EXPECT_FALSE(entry.starts_with(".")) << entry << " was left";
  }
}

const std::string kIsAFolder = "create output file: " + os_error_text(EISDIR);
const std::string kFolderTakesNoFile =
    "create output file: " + os_error_text(EACCES) + "; the file of that name is left as it was";

// The rows of every kind of name for `program`, whose outputs end in ".$X".
std::vector<NameCase> name_cases(Program program) {
  const bool video = program == Program::video;
  // A link's name is no regular file: it is looked at as a link, not as what it leads to.
  std::vector<NameCase> cases{
      {"New", program, "", "out.$X", 0, "", Left::output},
      {"ExistingFile", program, "echo old > out.$X", "out.$X", 0, "", Left::output},
      {"LinkToAFile", program, "echo old > target.$X; ln -s target.$X link.$X", "link.$X", 0, "",
       Left::link, "target.$X", "target.$X", Left::output},
      {"LinkChainToAFile", program,
       "mkdir d; echo old > d/target.$X; ln -s ../d/target.$X d/link; ln -s d/link link.$X",
       "link.$X", 0, "", Left::link, "d/link", "d/target.$X", Left::output},
      {"DanglingLink", program, "ln -s made.$X link.$X", "link.$X", 0, "", Left::link, "made.$X",
       "made.$X", Left::output},
      {"FifoWithAReader", program, "mkfifo out.$X; cat out.$X > got &", "out.$X", 0, "",
       Left::fifo},
      {"LinkToDevNull", program, "ln -s /dev/null null.$X", "null.$X", 0, "", Left::link,
       "/dev/null", "/dev/null", Left::device},
      {"ReadOnlyFolderWithAFile", program, "mkdir ro; echo old > ro/out.$X; chmod 555 ro",
       "ro/out.$X", 101, kFolderTakesNoFile, Left::old, "", "", Left::nothing, true},
  };
  if (video) {
    // FFmpeg takes the container from the name, and /dev/null names none.
    cases.push_back({"DevNull", program, "", "/dev/null", 101,
                     "choose video container: the name's extension names no container for H.264 "
                     "video (.mp4, .mkv or .mov are)",
                     Left::device});
  } else {
    cases.push_back({"DevNull", program, "", "/dev/null", 0, "", Left::device});
    cases.push_back({"Folder", program, "mkdir out.$X", "out.$X", 101, kIsAFolder, Left::folder});
    cases.push_back({"LinkToAFolder", program, "mkdir d; ln -s d out.$X", "out.$X", 101, kIsAFolder,
                     Left::link, "d", "d", Left::folder});
  }
  return cases;
}

std::string name_case_name(const ::testing::TestParamInfo<NameCase>& test) {
  return test.param.name;
}

INSTANTIATE_TEST_SUITE_P(Snapshot, OutputName, ::testing::ValuesIn(name_cases(Program::snapshot)),
                         name_case_name);
INSTANTIATE_TEST_SUITE_P(Video, OutputName, ::testing::ValuesIn(name_cases(Program::video)),
                         name_case_name);

const std::string kNoSpace = "write png: " + os_error_text(ENOSPC);
const std::string kCannotCreate = "create output file: ";
const std::string kBothLines =
    "\"out_0000001.png\" (held for 3 packs)\n\"out_0000005.png\" (held for 3 packs)\n";

INSTANTIATE_TEST_SUITE_P(
    Destinations, OutputFaultTest,
    ::testing::Values(
        OutputFaultCase{
            "SnapshotToFullDevice", {"/dev/full", "4"}, [](const TempDir&) {}, "", kNoSpace},
        OutputFaultCase{"SecondHeldFrameToFullDevice",
                        {"out", "--held-frames", "3"},
                        [](const TempDir& dir) { link_to_full_device(dir, kSecondHeldFrame); },
                        kBothLines,
                        kNoSpace,
                        true},
        OutputFaultCase{"SnapshotIntoMissingFolder",
                        {"missing/out.png", "4"},
                        [](const TempDir&) {},
                        "",
                        kCannotCreate + os_error_text(ENOENT),
                        false,
                        {"missing"}},
        OutputFaultCase{"HeldFramesIntoMissingFolder",
                        {"missing/out", "--held-frames", "3"},
                        [](const TempDir&) {},
                        "\"missing/out_0000001.png\" (held for 3 packs)\n",
                        kCannotCreate + os_error_text(ENOENT),
                        false,
                        {"missing"}},
        OutputFaultCase{"SecondHeldFrameOntoFolder",
                        {"out", "--held-frames", "3"},
                        [](const TempDir& dir) {
                          std::filesystem::create_directory(dir.file(kSecondHeldFrame));
                        },
                        kBothLines,
                        kCannotCreate + os_error_text(EISDIR),
                        true}),
    [](const ::testing::TestParamInfo<OutputFaultCase>& test) { return test.param.name; });

// Fills the file system of `folder` with empty files until it has no inode left, or with one file
// until it has no block left.
void fill(const TempDir& folder, bool inodes) {
  if (inodes) {
    for (int file = 0;; ++file) {
      const int made = ::open(folder.file("fill" + std::to_string(file)).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (made < 0) {
        ASSERT_EQ(errno, ENOSPC);
        return;
      }
      ::close(made);
    }
  }
  const int made = ::open(folder.file("fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(made, 0);
  const std::vector<char> block(4096, 'x');
  while (::write(made, block.data(), block.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(made);
}

// A file system with no inode or no block left, where the file to be replaced cannot be replaced
// whole: whichever program it is, the run fails with the report of the full disk and the old
// file stays as it was, byte for byte, where an older release emptied it and left a cut file.
TEST(FullFileSystem, LeavesTheFileItCannotReplaceAsItWas) {
  const TempDir songs;
  write_file(songs.file("song.cdg"), red_song());
  write_file(songs.file("tiles.cdg"), held_screens_of_tiles(3, 0).bytes());
  struct Run {
    std::string old_name;
    std::string command;  // run in the full folder, $S the folder of the songs
    std::string step;     // of the write that finds no block left
  };
  const std::vector<Run> runs{
      {"s.png", R"("$TILEGRAB" "$S/song.cdg" s.png 300)", "write png"},
      {"f_0000901.png", R"("$TILEGRAB" "$S/tiles.cdg" f --held-frames 3)", "write png"},
      {"v.mp4", R"("$TILEGRAB_VIDEO" --no-audio "$S/song.cdg" v.mp4)", "write video file"},
  };
  const std::vector<std::uint8_t> old{'o', 'l', 'd'};
  for (const bool inodes : {true, false}) {
    for (const Run& run : runs) {
      SCOPED_TRACE(run.command + (inodes ? ", no inode left" : ", no block left"));
      const TempDir full;
      // 40 inodes: the folder, the old file, the empty ones that fill the rest.
      if (::mount("tilegrab-test", full.path().c_str(), "tmpfs", 0, "size=1m,nr_inodes=40") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
      }
      // Unmounted however the case ends, before the folder is removed.
      const std::unique_ptr<const TempDir, void (*)(const TempDir*)> mounted(
          &full, [](const TempDir* folder) { ::umount(folder->path().c_str()); });
      write_file(full.file(run.old_name), old);
      fill(full, inodes);
      const std::vector<std::string> before = folder_entries(full.path());
      const RunResult result =
          run_shell_script("S='" + songs.path() + "' && " + run.command, full.path());
      const std::vector<std::string> after = folder_entries(full.path());
      const std::vector<std::uint8_t> kept = read_file(full.file(run.old_name));

      EXPECT_EQ(result.exit_status, 101) << result.stderr_text;
      EXPECT_EQ(message_line(result.stderr_text),
                inodes ? "create output file: " + os_error_text(ENOSPC) +
                             "; the file of that name is left as it was"
                       : run.step + ": " + os_error_text(ENOSPC))
          << result.stderr_text;
      EXPECT_EQ(kept, old);
      EXPECT_EQ(after, before) << "a file was left";
    }
  }
}

}  // namespace
}  // namespace tilegrab::testing
