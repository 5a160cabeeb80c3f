// injected_faults_test.cpp - each call by which an output reaches its name, made to fail: the
// report, the status and what every name holds afterwards
//
// The shim of fault_shim.cpp, loaded into the run, fails the Nth call of one kind with an error
// number. The run then ends with its report and status 101, or succeeds where the writer has
// another way (a file system that makes no unnamed file); and every name holds the file that was
// there byte for byte, the new output byte for byte, or nothing, as the case says: no cut file,
// no temporary file, and no old file lost. The calls are counted in the order that one thread
// makes them: held frames are written with no file made ahead on other threads
// (held_frame_files.hpp), but for the cases of held frames made ahead, whose faults name the same
// file in whatever order the threads make their calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "common/os_error.hpp"
#include "support/address_space.hpp"
#include "support/pack_builder.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "video/video_probe.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kFailed = 101;
constexpr const char* kTiles = "tiles.cdg";  // screens of tiles, for the PNG forms
constexpr const char* kRed = "red.cdg";      // a second of red, for the videos
constexpr std::size_t kHolds = 5;            // with --held-frames 3: four frames
constexpr std::size_t kHeldFrames = kHolds - 1;

enum class Form : std::uint8_t {
  snapshot,
  new_snapshot,
  synced_snapshot,
  held_frames,
  held_frames_ahead,  // files made ahead where the run can
  synced_held_frames,
  video,
  new_video
};

// What a name holds after the run.
enum class Left : std::uint8_t {
  old,   // the file that was there before, byte for byte
  made,  // the output of a run without faults, byte for byte
  none,  // nothing
};

struct FaultCase {
  const char* name;
  Form form;
  std::string faults;  // TILEGRAB_FAULTS: CALL@N=ERROR, ';' apart (fault_shim.cpp)
  int status;
  std::string message;     // the report's last line; "" for a run that succeeds
  std::vector<Left> left;  // each output of the form, in order
};

void PrintTo(const FaultCase& test, std::ostream* out) {
  *out << test.name;
}

bool is_held_frames(Form form) {
  return form == Form::held_frames || form == Form::held_frames_ahead ||
         form == Form::synced_held_frames;
}

std::string command_of(Form form) {
  switch (form) {
    case Form::snapshot:
    case Form::new_snapshot:
      return R"("$TILEGRAB" tiles.cdg s.png 300)";
    case Form::synced_snapshot:
      return R"("$TILEGRAB" --sync tiles.cdg s.png 300)";
    case Form::held_frames:
    case Form::held_frames_ahead:
      return R"("$TILEGRAB" tiles.cdg f --held-frames 3)";
    case Form::synced_held_frames:
      return R"("$TILEGRAB" --sync tiles.cdg f --held-frames 3)";
    case Form::video:
    case Form::new_video:
      return R"("$TILEGRAB_VIDEO" --no-audio red.cdg v.mp4)";
  }
  return "";
}

// The outputs of every form, as a run without faults makes them.
class InjectedFault : public ::testing::TestWithParam<FaultCase> {
 protected:
  static void SetUpTestSuite() {
    made_ = new std::map<std::string, std::vector<std::uint8_t>>;
    const TempDir dir;
    write_inputs(dir);
    for (const Form form : {Form::snapshot, Form::held_frames, Form::video}) {
      const RunResult run = run_shell_script("exec " + command_of(form), dir.path());
      ASSERT_EQ(run.exit_status, 0) << run.stderr_text;
    }
    for (const std::string& name : folder_entries(dir.path())) {
      (*made_)[name] = read_file(dir.file(name));
    }
    frames_ = new std::vector<std::string>;
    for (const auto& [name, bytes] : *made_) {
      if (name.starts_with("f_")) {
        frames_->push_back(name);
      }
    }
    ASSERT_EQ(frames_->size(), kHeldFrames);
  }
  static void TearDownTestSuite() {
    delete made_;
    delete frames_;
  }

  static void write_inputs(const TempDir& dir) {
    write_file(dir.file(kTiles), held_screens_of_tiles(kHolds, 0).bytes());
    write_file(dir.file(kRed), red_song());
  }

  // The outputs of `form`, in order.
  static std::vector<std::string> outputs_of(Form form) {
    if (is_held_frames(form)) {
      return *frames_;
    }
    return {form == Form::video || form == Form::new_video ? "v.mp4" : "s.png"};
  }

  // The output that is there before the run: the second frame, else the one output.
  static std::string old_output_of(Form form) {
    if (form == Form::new_video || form == Form::new_snapshot) {
      return "";
    }
    return outputs_of(form)[is_held_frames(form) ? 1 : 0];
  }

  static std::map<std::string, std::vector<std::uint8_t>>* made_;
  static std::vector<std::string>* frames_;
};

std::map<std::string, std::vector<std::uint8_t>>* InjectedFault::made_ = nullptr;
std::vector<std::string>* InjectedFault::frames_ = nullptr;

const std::vector<std::uint8_t> kOldBytes{'o', 'l', 'd', '\n'};

TEST_P(InjectedFault, LeavesEveryNameWholeAndReports) {
  const FaultCase& test = GetParam();
  if (binary_is_wrapped(tilegrab_binary())) {
    GTEST_SKIP() << "the shim would be loaded into the wrapper";
  }
  const TempDir dir;
  write_inputs(dir);
  const std::string old_output = old_output_of(test.form);
  if (!old_output.empty()) {
    write_file(dir.file(old_output), kOldBytes);
  }
  // AddressSanitizer's runtime would refuse to be loaded after the shim.
  const std::string in_order =
      test.form == Form::held_frames_ahead ? "" : "TILEGRAB_TEST_FILES_IN_ORDER=1 ";
  const RunResult result = run_shell_script(
      in_order + "TILEGRAB_FAULTS='" + test.faults +
          "' LD_PRELOAD='" TILEGRAB_FAULT_SHIM
          "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" exec " +
          command_of(test.form),
      dir.path());

  EXPECT_EQ(result.exit_status, test.status) << result.stderr_text;
  if (test.message.empty()) {
    EXPECT_EQ(result.stderr_text.find("failed at"), std::string::npos) << result.stderr_text;
  } else {
    EXPECT_EQ(message_line(result.stderr_text), test.message) << result.stderr_text;
  }
  const std::vector<std::string> outputs = outputs_of(test.form);
  ASSERT_EQ(test.left.size(), outputs.size());
  std::vector<std::string> expected_entries{kRed, kTiles};
  for (std::size_t output = 0; output < outputs.size(); ++output) {
    const std::string& name = outputs[output];
    SCOPED_TRACE(name);
    switch (test.left[output]) {
      case Left::old:
        EXPECT_TRUE(read_file(dir.file(name)) == kOldBytes) << "the old file was not kept";
        expected_entries.push_back(name);
        break;
      case Left::made:
        EXPECT_TRUE(read_file(dir.file(name)) == made_->at(name)) << "no whole output";
        expected_entries.push_back(name);
        break;
      case Left::none:
        break;
    }
  }
  std::sort(expected_entries.begin(), expected_entries.end());
  EXPECT_EQ(folder_entries(dir.path()), expected_entries)
      << "a temporary file or a cut file was left, or a file lost";
}

// The report of a file that could not be made beside the one it would replace.
std::string not_made(int error) {
  return "create output file: " + os_error_text(error) +
         "; the file of that name is left as it was";
}

std::string failed_in(const std::string& step, int error) {
  return step + ": " + os_error_text(error);
}

constexpr Left kOld = Left::old;
constexpr Left kMade = Left::made;
constexpr Left kNone = Left::none;
// A file system that makes no file without a name: every output goes under a temporary name.
const std::string kNoUnnamedFiles = "open_tmpfile@1+=EOPNOTSUPP;";

// Calls counted from the run's start: the held frames' first file is new, the second is put over
// the old file, after an attempt to link it as a new one that finds the name taken. A PNG that
// replaces a file is written under a temporary name, a new one and a video without a name.
INSTANTIATE_TEST_SUITE_P(
    Calls, InjectedFault,
    ::testing::Values(
        // The snapshot, over an old file: it is written under a temporary name.
        FaultCase{"SnapshotWriteOnAFullDisk",
                  Form::snapshot,
                  "write@1=ENOSPC",
                  kFailed,
                  failed_in("write png", ENOSPC),
                  {kOld}},
        FaultCase{"SnapshotNoInodeLeft",
                  Form::snapshot,
                  "open_create@1=ENOSPC",
                  kFailed,
                  not_made(ENOSPC),
                  {kOld}},
        FaultCase{"SnapshotOverQuota",
                  Form::snapshot,
                  "open_create@1=EDQUOT",
                  kFailed,
                  not_made(EDQUOT),
                  {kOld}},
        FaultCase{"SnapshotOnAReadOnlyFileSystem",
                  Form::snapshot,
                  "open_create@1=EROFS",
                  kFailed,
                  not_made(EROFS),
                  {kOld}},
        FaultCase{"SnapshotDiskError",
                  Form::snapshot,
                  "open_create@1=EIO",
                  kFailed,
                  not_made(EIO),
                  {kOld}},
        FaultCase{"SnapshotRename",
                  Form::snapshot,
                  "rename@1=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kOld}},
        FaultCase{"SnapshotClose",
                  Form::snapshot,
                  "close@1=EIO",
                  kFailed,
                  failed_in("write png", EIO),
                  {kOld}},
        // A new snapshot: a file without a name, linked to its name.
        FaultCase{"NewSnapshotNoInodeLeft",
                  Form::new_snapshot,
                  "open_tmpfile@1=ENOSPC",
                  kFailed,
                  failed_in("create output file", ENOSPC),
                  {kNone}},
        FaultCase{"NewSnapshotLink",
                  Form::new_snapshot,
                  "link@1=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kNone}},
        FaultCase{"NewSnapshotClose",
                  Form::new_snapshot,
                  "close@1=EIO",
                  kFailed,
                  failed_in("write png", EIO),
                  {kNone}},
        FaultCase{
            "NewSnapshotWithoutUnnamedFiles", Form::new_snapshot, kNoUnnamedFiles, 0, "", {kMade}},
        // A kernel that links no descriptor itself for the process (before Linux 6.10): the
        // file is linked through /proc/self/fd.
        FaultCase{
            "NewSnapshotLinkedThroughProc", Form::new_snapshot, "link@1=ENOENT", 0, "", {kMade}},
        FaultCase{"NewSnapshotWithoutUnnamedFilesNoInodeLeft",
                  Form::new_snapshot,
                  kNoUnnamedFiles + "open_create@1=ENOSPC",
                  kFailed,
                  failed_in("create output file", ENOSPC),
                  {kNone}},
        FaultCase{"NewSnapshotWithoutUnnamedFilesRename",
                  Form::new_snapshot,
                  kNoUnnamedFiles + "rename@1=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kNone}},
        // --sync: the file is in place, but the flush that makes it durable failed.
        FaultCase{"SyncedSnapshotFlush",
                  Form::synced_snapshot,
                  "syncfs@1=EIO",
                  kFailed,
                  failed_in("sync output files", EIO),
                  {kMade}},

        // Held frames, the second over an old file.
        FaultCase{"HeldFramesFirstWriteOnAFullDisk",
                  Form::held_frames,
                  "write@1=ENOSPC",
                  kFailed,
                  failed_in("write png", ENOSPC),
                  {kNone, kOld, kNone, kNone}},
        FaultCase{"HeldFramesDiskFullFromTheSecond",
                  Form::held_frames,
                  "write@2+=ENOSPC",
                  kFailed,
                  failed_in("write png", ENOSPC),
                  {kMade, kOld, kNone, kNone}},
        FaultCase{"HeldFramesDiskFullFromTheThird",
                  Form::held_frames,
                  "write@4+=ENOSPC",
                  kFailed,
                  failed_in("write png", ENOSPC),
                  {kMade, kMade, kNone, kNone}},
        FaultCase{"HeldFramesNoInodeFromTheSecond",
                  Form::held_frames,
                  "open_tmpfile@2+=ENOSPC;open_create@1+=ENOSPC",
                  kFailed,
                  not_made(ENOSPC),
                  {kMade, kOld, kNone, kNone}},
        FaultCase{"HeldFramesSecondLink",
                  Form::held_frames,
                  "link@2=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kMade, kOld, kNone, kNone}},
        FaultCase{"HeldFramesRenameOverTheOld",
                  Form::held_frames,
                  "rename@1=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kMade, kOld, kNone, kNone}},
        FaultCase{"HeldFramesFirstClose",
                  Form::held_frames,
                  "close@1=EIO",
                  kFailed,
                  failed_in("write png", EIO),
                  {kNone, kOld, kNone, kNone}},
        FaultCase{"HeldFramesWithoutUnnamedFiles",
                  Form::held_frames,
                  kNoUnnamedFiles,
                  0,
                  "",
                  {kMade, kMade, kMade, kMade}},
        FaultCase{"HeldFramesWithoutUnnamedFilesDiskFull",
                  Form::held_frames,
                  kNoUnnamedFiles + "write@2+=ENOSPC",
                  kFailed,
                  failed_in("write png", ENOSPC),
                  {kMade, kOld, kNone, kNone}},
        // Made ahead: every call after the first of its kind fails, or one that only the
        // writing thread makes, so that the fault names the same file in any order of calls.
        FaultCase{"HeldFramesAheadFirstWriteOnAFullDisk",
                  Form::held_frames_ahead,
                  "write@1=ENOSPC",
                  kFailed,
                  failed_in("write png", ENOSPC),
                  {kNone, kOld, kNone, kNone}},
        FaultCase{"HeldFramesAheadDiskFullFromTheSecond",
                  Form::held_frames_ahead,
                  "write@2+=ENOSPC",
                  kFailed,
                  failed_in("write png", ENOSPC),
                  {kMade, kOld, kNone, kNone}},
        FaultCase{"HeldFramesAheadNoInodeFromTheSecond",
                  Form::held_frames_ahead,
                  "open_tmpfile@2+=ENOSPC;open_create@1+=ENOSPC",
                  kFailed,
                  not_made(ENOSPC),
                  {kMade, kOld, kNone, kNone}},
        FaultCase{"HeldFramesAheadLastLink",
                  Form::held_frames_ahead,
                  "link@4=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kMade, kMade, kMade, kNone}},
        FaultCase{"HeldFramesAheadWithoutUnnamedFiles",
                  Form::held_frames_ahead,
                  kNoUnnamedFiles,
                  0,
                  "",
                  {kMade, kMade, kMade, kMade}},
        FaultCase{"SyncedHeldFramesFlush",
                  Form::synced_held_frames,
                  "syncfs@1=EIO",
                  kFailed,
                  failed_in("sync output files", EIO),
                  {kMade, kMade, kMade, kMade}},

        // The video, over an old file.
        FaultCase{"VideoWriteOnAFullDisk",
                  Form::video,
                  "write@1=ENOSPC",
                  kFailed,
                  failed_in("write video file", ENOSPC),
                  {kOld}},
        FaultCase{"VideoDiskFullWhileWritten",
                  Form::video,
                  "write@4+=ENOSPC",
                  kFailed,
                  failed_in("write video file", ENOSPC),
                  {kOld}},
        FaultCase{"VideoReadBack",
                  Form::video,
                  "read@1=EIO",
                  kFailed,
                  failed_in("write video file", EIO),
                  {kOld}},
        FaultCase{"VideoNoInodeLeft",
                  Form::video,
                  "open_tmpfile@1=ENOSPC",
                  kFailed,
                  not_made(ENOSPC),
                  {kOld}},
        FaultCase{"VideoFlush",
                  Form::video,
                  "fsync@1=EIO",
                  kFailed,
                  failed_in("sync output file", EIO),
                  {kOld}},
        // The folder's flush after the rename: the video stays, and the run says so.
        FaultCase{"VideoFolderFlush",
                  Form::video,
                  "fsync@2=EIO",
                  kFailed,
                  failed_in("sync output folder", EIO),
                  {kMade}},
        FaultCase{"VideoLink",
                  Form::video,
                  "link@1=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kOld}},
        FaultCase{"VideoRename",
                  Form::video,
                  "rename@1=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kOld}},
        FaultCase{"VideoClose",
                  Form::video,
                  "close@1=EIO",
                  kFailed,
                  failed_in("write video file", EIO),
                  {kOld}},
        FaultCase{"VideoWithoutUnnamedFiles", Form::video, kNoUnnamedFiles, 0, "", {kMade}},
        FaultCase{"VideoWithoutUnnamedFilesFlush",
                  Form::video,
                  kNoUnnamedFiles + "fsync@1=EIO",
                  kFailed,
                  failed_in("sync output file", EIO),
                  {kOld}},
        FaultCase{"VideoWithoutUnnamedFilesNoInodeLeft",
                  Form::video,
                  kNoUnnamedFiles + "open_create@1=EDQUOT",
                  kFailed,
                  not_made(EDQUOT),
                  {kOld}},

        // A video under a new name: a name given to it is taken back when it cannot be whole.
        FaultCase{"NewVideoLink",
                  Form::new_video,
                  "link@1=EIO",
                  kFailed,
                  failed_in("rename output file", EIO),
                  {kNone}},
        FaultCase{"NewVideoClose",
                  Form::new_video,
                  "close@1=EIO",
                  kFailed,
                  failed_in("write video file", EIO),
                  {kNone}},
        FaultCase{"NewVideoFolderFlush",
                  Form::new_video,
                  "fsync@2=EIO",
                  kFailed,
                  failed_in("sync output folder", EIO),
                  {kMade}}),
    [](const ::testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tilegrab::testing
