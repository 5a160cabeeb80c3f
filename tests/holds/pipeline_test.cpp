// pipeline_test.cpp - held frames on many threads against one thread: the same lines, the same
// files byte for byte, and the same failure at the same frame, or the same end at a broken
// internal invariant
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/failure_report.hpp"
#include "holds/held_frame_stages.hpp"
#include "support/corpus.hpp"
#include "support/held_frames_run.hpp"
#include "support/random_streams.hpp"
#include "support/refusing_launcher.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// More threads than most machines have processors, so that the threads interleave anyway.
constexpr std::size_t kManyThreads = 8;

// The same files by name, byte for byte: a frame's file does not depend on the thread that
// encoded it, nor on where that thread's compressor lives.
void expect_same_files(const std::map<std::string, std::vector<std::uint8_t>>& many,
                       const std::map<std::string, std::vector<std::uint8_t>>& one) {
  EXPECT_EQ(many.size(), one.size());
  for (const auto& [name, bytes] : one) {
    const auto found = many.find(name);
    if (found == many.end()) {
      ADD_FAILURE() << name << " is missing";
    } else {
      EXPECT_TRUE(found->second == bytes) << name << " holds other bytes";
    }
  }
}

// One thread and many, each in a fresh copy of `prepare`'s folder; the two must agree in all.
// The many follow the load `sample_load` makes up.
void expect_same_with_many_threads(std::span<const std::uint8_t> packs, DecodeMode mode,
                                   std::uint64_t min_held_packs,
                                   void (*prepare)(const std::string&) = nullptr,
                                   ThreadLauncher launch_thread = launch_system_thread,
                                   ProcessorLoadSampler sample_load = idle_machine) {
  const TempDir one_dir;
  const TempDir many_dir;
  if (prepare != nullptr) {
    prepare(one_dir.path());
    prepare(many_dir.path());
  }
  const HeldFramesRun one = run_held_frames(packs, mode, min_held_packs, one_dir.file("f"));
  const HeldFramesRun many = run_held_frames(packs, mode, min_held_packs, many_dir.file("f"),
                                             kManyThreads, launch_thread, {}, sample_load);
  // The lines name the folder; with it taken out they must be equal.
  std::string many_lines = many.stderr_text;
  for (std::size_t at = many_lines.find(many_dir.path()); at != std::string::npos;
       at = many_lines.find(many_dir.path(), at)) {
    many_lines.replace(at, many_dir.path().size(), one_dir.path());
    at += one_dir.path().size();
  }
  EXPECT_EQ(many_lines, one.stderr_text);
  EXPECT_EQ(many.failure, one.failure);
  EXPECT_EQ(many.histogram, one.histogram);
  expect_same_files(many.files, one.files);
}

std::string trace_of(DecodeMode mode, std::uint64_t threshold) {
  return std::string(mode == DecodeMode::cdg ? "cdg" : "cdeg") + ", threshold " +
         std::to_string(threshold);
}

TEST(HeldFramePipeline, ManyThreadsWriteWhatOneWritesOnRandomStreams) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    const std::vector<std::uint8_t> packs = StreamMaker(seed).make(6000);
    for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
      for (const std::uint64_t threshold : {0u, 1u, 300u}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + trace_of(mode, threshold));
        expect_same_with_many_threads(packs, mode, threshold);
      }
    }
  }
}

// Under a load that changes as the songs go on, so that the threads in use and the thread that
// writes change in mid-song: a run that lasts two of the changing machine's cycles has had the
// serial stages taken back by the calling thread and handed to the serial thread again at least
// once, whatever look it started at. Short songs end within a look or two; the long ones must not.
TEST(HeldFramePipeline, ManyThreadsWriteWhatOneWritesOnTheCorpus) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  std::size_t runs_through_changes = 0;
  for (const std::string& path : corpus_files()) {
    const std::vector<std::uint8_t> packs = read_file(path);
    for (const DecodeMode mode : {DecodeMode::cdg, DecodeMode::cdeg}) {
      for (const std::uint64_t threshold : {0u, 1u, 300u}) {
        SCOPED_TRACE(path + ", " + trace_of(mode, threshold));
        const std::size_t looks_before = changing_machine_looks();
        expect_same_with_many_threads(packs, mode, threshold, nullptr, launch_system_thread,
                                      changing_machine);
        if (changing_machine_looks() - looks_before >= 2 * changing_machine_cycle()) {
          ++runs_through_changes;
        }
      }
    }
  }
  EXPECT_GT(runs_through_changes, 0U) << "no run lasted while the load changed";
}

// The fifth frame written at threshold 0 of seed 1's stream, whatever it is named, cannot be
// created: a folder stands in its place. Frames before it are whole, none after it is made.
void folder_in_place_of_a_frame(const std::string& folder) {
  const std::vector<std::uint8_t> packs = StreamMaker(1).make(6000);
  const TempDir probe;
  const HeldFramesRun run = run_held_frames(packs, DecodeMode::cdg, 0, probe.file("f"));
  ASSERT_GT(run.files.size(), 5U);
  std::filesystem::create_directory(folder + "/" + std::next(run.files.begin(), 4)->first);
}

TEST(HeldFramePipeline, AFolderWhereAFrameGoesFailsAtTheSameFrame) {
  const std::vector<std::uint8_t> packs = StreamMaker(1).make(6000);
  expect_same_with_many_threads(packs, DecodeMode::cdg, 0, folder_in_place_of_a_frame);
}

// A file system too small for all the frames: the same frames fit, and the write that does not
// fails with the same report.
TEST(HeldFramePipeline, AFullFileSystemFailsAtTheSameFrame) {
  const std::vector<std::uint8_t> packs = StreamMaker(2).make(6000);
  const TempDir one_mount;
  const TempDir many_mount;
  for (const TempDir* mount_point : {&one_mount, &many_mount}) {
    if (::mount("tilegrab-test", mount_point->path().c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
  }
  const HeldFramesRun one = run_held_frames(packs, DecodeMode::cdg, 0, one_mount.file("f"));
  const HeldFramesRun many =
      run_held_frames(packs, DecodeMode::cdg, 0, many_mount.file("f"), kManyThreads);
  ::umount(one_mount.path().c_str());
  ::umount(many_mount.path().c_str());
  EXPECT_NE(one.failure, "");
  EXPECT_NE(one.failure.find("write png: No space left on device"), std::string::npos)
      << one.failure;
  EXPECT_EQ(many.failure, one.failure);
  expect_same_files(many.files, one.files);
}

TEST(HeldFramePipeline, RefusedThreadsLeaveTheOutputAsOneThreadMakesIt) {
  const std::vector<std::uint8_t> packs = StreamMaker(1).make(6000);
  struct RefusedCase {
    const char* name;
    std::size_t first;
    std::size_t last;
  };
  // The workers, two fewer than the threads, are asked for first, then the writing thread.
  for (const RefusedCase refused :
       {RefusedCase{"the first thread", 1, 1}, RefusedCase{"the second thread", 2, 2},
        RefusedCase{"the writing thread", kManyThreads - 1, kManyThreads - 1},
        RefusedCase{"every thread", 1, kManyThreads - 1}}) {
    SCOPED_TRACE(refused.name);
    refuse_threads(refused.first, refused.last);
    expect_same_with_many_threads(packs, DecodeMode::cdg, 0, nullptr, refusing_launcher);
    EXPECT_GE(threads_asked(), refused.last) << "fewer threads asked for than refused";
    refuse_threads(refused.first, refused.last);
    expect_same_with_many_threads(packs, DecodeMode::cdg, 0, folder_in_place_of_a_frame,
                                  refusing_launcher);
  }
}

// The folder a death test writes in. The child process of a death test runs the test again from
// its start: it finds the folder its parent made in the environment, so that one folder is made,
// and removed, whichever process writes in it.
class DeathTestFolder {
 public:
  DeathTestFolder() {
    if (const char* inherited = std::getenv(kVariable); inherited != nullptr) {
      path_ = inherited;
      return;
    }
    owned_.emplace();
    path_ = owned_->path();
    ::setenv(kVariable, path_.c_str(), 1);
  }
  ~DeathTestFolder() {
    if (owned_) {
      ::unsetenv(kVariable);
    }
  }
  DeathTestFolder(const DeathTestFolder&) = delete;
  DeathTestFolder& operator=(const DeathTestFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  static constexpr const char* kVariable = "TILEGRAB_TEST_DEATH_FOLDER";
  std::optional<TempDir> owned_;
  std::string path_;
};

constexpr std::uint64_t kBrokenScreenHoldLength = 5;

// Five holds through the held-frame stages on `threads` threads, each screen in another colour;
// the fourth's border colour lies outside the palette, which the renderer does not pass.
void write_holds_up_to_a_broken_screen(const std::string& out_base, std::size_t threads) {
  constexpr std::uint8_t kHolds = 5;
  constexpr std::uint8_t kBrokenHold = 3;
  constexpr std::uint8_t kOutsideThePalette = 200;
  const Result<std::unique_ptr<HeldFrameStages>> stages = HeldFrameStages::make(
      HeldFrameOutput{out_base, kBrokenScreenHoldLength},
      HeldFrameResources{.input = {}, .threads = threads, .sample_load = idle_machine},
      DecodeMode::cdg);
  if (!stages) {
    return;
  }
  const auto screen = std::make_unique<DisplayState>();
  (void)(*stages)->run([&]() -> Status {
    for (std::uint8_t hold = 0; hold < kHolds; ++hold) {
      screen->planes[0].palette[0] = Rgb{hold, hold, hold};
      screen->planes[0].border_color = hold == kBrokenHold ? kOutsideThePalette : 0;
      TRY((*stages)->keep(*screen));
      TRY((*stages)->submit(hold * kBrokenScreenHoldLength, kBrokenScreenHoldLength));
    }
    return {};
  });
}

// A broken invariant met in a stage, on whichever thread renders the frame, ends the process as
// on one thread: the frames before it are written, then the report, then the failure status.
TEST(HeldFramePipelineDeathTest, ABrokenInvariantOnAnyThreadEndsTheRunAfterTheFramesBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DeathTestFolder folder;
  for (const std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{4}, kManyThreads}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const std::string out_dir = folder.path() + "/" + std::to_string(threads);
    std::filesystem::create_directories(out_dir);
    std::string lines;
    for (const char* const start : {"0000000", "0000005", "0000010"}) {
      lines += "\"" + out_dir + "/f_" + start + "\\.png\" \\(held for 5 packs\\)\n";
    }
    EXPECT_EXIT(write_holds_up_to_a_broken_screen(out_dir + "/f", threads),
                ::testing::ExitedWithCode(kFailureExitStatus),
                "^" + lines +
                    "tilegrab: failed at [^\n]*visible_window\\.cpp:[0-9]+\n"
                    "border colour outside the palette\n$");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_dir),
                            std::filesystem::directory_iterator()),
              3);
  }
}

}  // namespace
}  // namespace tilegrab::testing
