// endless_input_test.cpp - songs that never end or are huge: every run ends with its report, or
// its output, within a bound of memory, whatever the program and the operation
//
// Each run has 256 MiB more address space than the program needs to start (768 MiB for a zip
// or a sound that comes through a pipe, which may hold 640 and 512 MiB), far less than /dev/zero
// or a sparse file of 4 GiB would take if read whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/address_space.hpp"
#include "support/pack_builder.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 101;
constexpr std::uint64_t kMoreKilobytes = 256 * 1024;
constexpr std::uint64_t kMoreForAZipKilobytes = 768 * 1024;
constexpr std::uint64_t kFourGibibytes = std::uint64_t{1} << 32;
constexpr std::uint64_t kHalfGibibyte = std::uint64_t{1} << 29;

const std::string kTilegrab = R"(exec "$TILEGRAB" )";
const std::string kVideo = R"(exec "$TILEGRAB_VIDEO" )";
const std::string kPipedTilegrab = R"("$TILEGRAB" )";
const std::string kPipedVideo = R"("$TILEGRAB_VIDEO" )";

const std::string kTooMuchFromAPipe =
    "read cdg file: more than 64 MiB came from it, the most a song read from a pipe or a device "
    "may hold";

enum class Program : std::uint8_t { tilegrab, video };

struct EndlessCase {
  const char* name;
  Program program;  // whose smallest limit to start under the run has more than
  // Run in a folder that holds sparse.cdg (4 GiB of nothing, no whole number of packets),
  // whole.cdg (512 MiB and 64 bytes of empty packs, a whole number, more than the run's memory)
  // and song.cdg (a second of red).
  std::string command;
  std::uint64_t more_kilobytes;
  int exit_status;
  std::string message;  // the report's message line; none for a run that succeeds
  std::string hint;
};

void PrintTo(const EndlessCase& test, std::ostream* out) {
  *out << test.name;
}

bool limits_bind_something_else() {
  return kSanitized || binary_is_wrapped(tilegrab_binary());
}

class EndlessInput : public ::testing::TestWithParam<EndlessCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    if (limits_bind_something_else()) {
      return;
    }
    write_file(dir_->file("song.cdg"), red_song());
    // Sparse: no block of either is ever written.
    ASSERT_EQ(::truncate(write_empty(dir_->file("sparse.cdg")).c_str(),
                         static_cast<off_t>(kFourGibibytes)),
              0);
    ASSERT_EQ(::truncate(write_empty(dir_->file("whole.cdg")).c_str(),
                         static_cast<off_t>(kHalfGibibyte + 64)),
              0);
    startup_limits_[Program::tilegrab] =
        smallest_startup_limit(kTilegrab + "song.cdg o.png 1", *dir_);
    startup_limits_[Program::video] = smallest_startup_limit(kVideo + "--version", *dir_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string write_empty(const std::string& path) {
    write_file(path, {});
    return path;
  }

  static TempDir* dir_;
  static std::map<Program, std::uint64_t> startup_limits_;
};

TempDir* EndlessInput::dir_ = nullptr;
std::map<Program, std::uint64_t> EndlessInput::startup_limits_;

TEST_P(EndlessInput, EndsWithinItsMemory) {
  if (limits_bind_something_else()) {
    GTEST_SKIP() << "an address-space limit would bind the sanitizer or the wrapper";
  }
  const EndlessCase& test = GetParam();
  const std::uint64_t limit = startup_limits_.at(test.program) + test.more_kilobytes;
  const RunResult result =
      run_shell_script("ulimit -v " + std::to_string(limit) + " && " + test.command, dir_->path());
  ASSERT_EQ(result.exit_status, test.exit_status) << result.stderr_text;
  if (test.exit_status == kOk) {
    return;
  }
  EXPECT_EQ(message_line(result.stderr_text), test.message) << result.stderr_text;
  EXPECT_EQ(hint_line(result.stderr_text), test.hint);
}

const std::string kSparseHint =
    R"(input: "sparse.cdg" has 64 bytes past its last whole 96-byte packet, and its bytes do )"
    R"(not read as CD+G packs)";

INSTANTIATE_TEST_SUITE_P(
    EachProgram, EndlessInput,
    ::testing::Values(
        EndlessCase{"SnapshotOfDevZero", Program::tilegrab, kTilegrab + "/dev/zero o.png 100",
                    kMoreKilobytes, kFailed, kTooMuchFromAPipe, R"(input: "/dev/zero")"},
        EndlessCase{"HistogramOfAPipeThatNeverEnds", Program::tilegrab,
                    "cat /dev/zero | " + kPipedTilegrab + "/dev/stdin --hold-histogram",
                    kMoreKilobytes, kFailed, kTooMuchFromAPipe, R"(input: "/dev/stdin")"},
        EndlessCase{"VideoOfDevZero", Program::video, kVideo + "/dev/zero o.mp4", kMoreKilobytes,
                    kFailed, kTooMuchFromAPipe, R"(input: "/dev/zero")"},
        EndlessCase{"ZipThatNeverEnds", Program::tilegrab,
                    R"({ printf 'PK\003\004'; exec cat /dev/zero; } | )" + kPipedTilegrab +
                        "/dev/stdin o.png 1",
                    kMoreForAZipKilobytes, kFailed,
                    "read cdg file: more than 640 MiB came from it, the most a zipped song read "
                    "from a pipe or a device may hold",
                    R"(input: "/dev/stdin")"},
        // A sound is kept whole where it cannot be read twice; an hour of sound at 48 kHz in
        // stereo is 660 MiB as PCM.
        EndlessCase{"SoundThatNeverEnds", Program::video,
                    "ffmpeg -v quiet -f lavfi -i anullsrc=r=48000:cl=stereo -f wav - | " +
                        kPipedVideo + "--audio /dev/stdin song.cdg o.mp4",
                    kMoreForAZipKilobytes, kFailed,
                    "read audio file: more than 512 MiB came from it, the most a sound read "
                    "from a pipe or a device may hold",
                    R"(audio: "/dev/stdin")"},
        // The length is refused before the file is read.
        EndlessCase{"SnapshotOfASparseFile", Program::tilegrab, kTilegrab + "sparse.cdg o.png 100",
                    kMoreKilobytes, kFailed, "  expected: 0", kSparseHint},
        EndlessCase{"HeldFramesOfASparseFile", Program::tilegrab,
                    kTilegrab + "sparse.cdg f --held-frames 1", kMoreKilobytes, kFailed,
                    "  expected: 0", kSparseHint},
        EndlessCase{"VideoOfASparseFile", Program::video, kVideo + "sparse.cdg o.mp4",
                    kMoreKilobytes, kFailed, "  expected: 0", kSparseHint},
        // Of whole packets: a snapshot reads no further than its pack, the others a piece at a
        // time.
        EndlessCase{"SnapshotEarlyInAHugeFile", Program::tilegrab,
                    kTilegrab + "whole.cdg o.png 100", kMoreKilobytes, kOk, "", ""},
        EndlessCase{"HistogramOfAHugeFile", Program::tilegrab,
                    kTilegrab + "whole.cdg --hold-histogram", kMoreKilobytes, kOk, "", ""}),
    [](const ::testing::TestParamInfo<EndlessCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tilegrab::testing
