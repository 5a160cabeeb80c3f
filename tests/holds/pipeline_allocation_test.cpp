// pipeline_allocation_test.cpp - held frames when allocations fail: on the threads besides the
// calling one, and in the hold pass on the calling thread. The run must end with the report one
// thread gives and leave the lines and files that one thread leaves.
//
// This program replaces the global allocator, which is why it is a program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "decoder/display_state.hpp"
#include "support/held_frames_run.hpp"
#include "support/pack_builder.hpp"
#include "support/random_streams.hpp"
#include "support/temp_dir.hpp"

namespace {

enum class Faults { none, other_threads, histogram_entry, record_size };

std::atomic<Faults> faults{Faults::none};
// Allocations on other threads that still succeed; every one after them fails.
std::atomic<long> allocations_left{0};
// The size of the allocation a histogram entry takes, and which entry made in the hold pass is
// refused (counting from 1). Used on the calling thread alone.
std::size_t entry_size = 0;
std::size_t refused_entry = 0;
std::size_t entries_in_pass = 0;
// Made while the program starts, on the thread that runs the tests.
const std::thread::id calling_thread = std::this_thread::get_id();

bool allocation_fails(std::size_t size) {
  switch (faults.load(std::memory_order_relaxed)) {
    case Faults::none:
      return false;
    case Faults::other_threads:
      return std::this_thread::get_id() != calling_thread && allocations_left.fetch_sub(1) <= 0;
    case Faults::histogram_entry:
      if (std::this_thread::get_id() != calling_thread) {
        return false;
      }
      // The hold pass begins by making its live screen, the last screen the calling thread
      // makes: the entries are counted from there, whatever the setup before made.
      if (size == sizeof(tilegrab::DisplayState)) {
        entries_in_pass = 0;
        return false;
      }
      return size == entry_size && ++entries_in_pass == refused_entry;
    case Faults::record_size:
      entry_size = size;
      return false;
  }
  return false;
}

void* allocate(std::size_t size, std::size_t alignment) {
  if (allocation_fails(size)) {
    throw std::bad_alloc();
  }
  const std::size_t rounded =
      (std::max<std::size_t>(size, 1) + alignment - 1) / alignment * alignment;
  void* block = alignment <= alignof(std::max_align_t) ? std::malloc(rounded)
                                                       : std::aligned_alloc(alignment, rounded);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
  return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  std::free(block);
}

namespace tilegrab::testing {
namespace {

constexpr std::size_t kManyThreads = 8;

// A run in a fresh folder, with the given faults armed for the analysis alone.
HeldFramesRun run_armed(std::span<const std::uint8_t> packs, std::size_t threads,
                        const std::string& out_base, Faults armed, long allowed = 0) {
  const std::filesystem::path folder = std::filesystem::path(out_base).parent_path();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return run_held_frames(packs, DecodeMode::cdg, 0, out_base, threads, launch_system_thread,
                         AroundAnalysis{.arm =
                                            [&] {
                                              allocations_left = allowed;
                                              faults = armed;
                                            },
                                        .disarm = [] { faults = Faults::none; }});
}

// The file a written frame's line names, or "" for a skip line.
std::string named_file(const std::string& line) {
  if (!line.starts_with('"')) {
    return "";
  }
  const std::string path = line.substr(1, line.find("\" (held for") - 1);
  return std::filesystem::path(path).filename().string();
}

// A run cut short by a failure: its lines are the first lines of the whole run, and its files
// are the files those lines name, each as in the whole run, but the one the last line names,
// which the failure may have left behind empty or in part.
void expect_cut_short_version_of(const HeldFramesRun& cut, const HeldFramesRun& whole) {
  const std::vector<std::string> cut_lines = cut.lines();
  const std::vector<std::string> whole_lines = whole.lines();
  ASSERT_LE(cut_lines.size(), whole_lines.size());
  std::string last_named;
  for (std::size_t line = 0; line < cut_lines.size(); ++line) {
    ASSERT_EQ(cut_lines[line], whole_lines[line]) << "line " << line;
    if (const std::string file = named_file(cut_lines[line]); !file.empty()) {
      last_named = file;
    }
  }
  for (const auto& [file, bytes] : cut.files) {
    const auto found = whole.files.find(file);
    ASSERT_NE(found, whole.files.end()) << file << " is not a frame of the whole run";
    EXPECT_TRUE(file == last_named || bytes == found->second) << file << " differs";
  }
  for (std::size_t line = 0; line + 1 < cut_lines.size(); ++line) {
    if (const std::string file = named_file(cut_lines[line]); !file.empty()) {
      EXPECT_TRUE(cut.files.contains(file)) << file << " is missing";
    }
  }
}

// The size of one entry of the histogram's map, which holds the holds of 1024 packs and more.
std::size_t histogram_entry_size() {
  std::map<std::uint64_t, std::uint64_t> buckets;
  faults = Faults::record_size;
  buckets[1];
  faults = Faults::none;
  return entry_size;
}

// Forty holds of lengths from 1100 packs up, each another screen than the one before: each
// counts a new length in the histogram, whose entry is allocated as the hold ends.
std::vector<std::uint8_t> long_holds() {
  constexpr std::size_t kHolds = 40;
  constexpr std::size_t kShortestHold = 1100;
  PackStream stream;
  EightColors colors{};
  for (std::uint8_t color = 0; color < colors.size(); ++color) {
    colors[color] = Rgb{color, static_cast<std::uint8_t>(15 - color), 7};
  }
  stream.add(load_color_table_low(colors));
  for (std::size_t hold = 0; hold < kHolds; ++hold) {
    stream.add(memory_preset(static_cast<std::uint8_t>(1 + hold % 2)));
    stream.add_repeated(empty_pack(), kShortestHold + hold);
  }
  return stream.pad_to_packet().bytes();
}

// The entry of the 20th long hold, made in the pass as that hold ends.
constexpr std::size_t kRefusedEntry = 20;

// The run with the histogram entry of long hold `entry` refused on the calling thread.
HeldFramesRun run_with_entry_refused(std::span<const std::uint8_t> packs, std::size_t threads,
                                     const std::string& out_base, std::size_t entry) {
  entry_size = histogram_entry_size();
  refused_entry = entry;
  return run_armed(packs, threads, out_base, Faults::histogram_entry);
}

// A failure in the hold pass itself, on the calling thread: every frame of a hold that ended
// before it is written first, as one thread writes it, then the report.
TEST(HeldFrameAllocations, AFailureInThePassComesAfterEveryFrameBeforeIt) {
  const std::vector<std::uint8_t> packs = long_holds();
  const TempDir dir;
  const std::string out_base = dir.path() + "/frames/f";
  const HeldFramesRun one = run_with_entry_refused(packs, 1, out_base, kRefusedEntry);
  const HeldFramesRun many = run_with_entry_refused(packs, kManyThreads, out_base, kRefusedEntry);
  EXPECT_TRUE(one.failure.ends_with(" analyze holds: out of memory")) << one.failure;
  EXPECT_EQ(many.failure, one.failure);
  // The same folder in both runs, so the same lines.
  EXPECT_EQ(many.stderr_text, one.stderr_text);
  EXPECT_TRUE(many.files == one.files);
  // The frames of the two short holds before the long ones, and of every long hold before the
  // one whose entry was refused.
  EXPECT_EQ(one.files.size(), 2 + kRefusedEntry - 1);
}

// Paths far longer than a string's own small buffer, so that naming a frame allocates.
std::string long_out_base(const TempDir& dir) {
  return dir.path() + "/" + std::string(120, 'd') + "/" + std::string(90, 's');
}

// Allocations on the workers and the writing thread fail from the n-th on, for n over a range:
// the run either succeeds as a whole or ends with the report that one thread gives when an
// allocation in the pass fails, leaving a beginning of the whole run's lines and files.
TEST(HeldFrameAllocations, FailuresOnOtherThreadsGiveTheOneThreadReport) {
  const TempDir dir;
  const std::string one_thread_report =
      run_with_entry_refused(long_holds(), 1, dir.path() + "/frames/f", kRefusedEntry).failure;
  ASSERT_NE(one_thread_report, "");

  const std::vector<std::uint8_t> packs = StreamMaker(1).make(6000);
  const std::string out_base = long_out_base(dir);
  const HeldFramesRun whole = run_armed(packs, kManyThreads, out_base, Faults::none);
  ASSERT_EQ(whole.failure, "");
  constexpr long kWalkedAllocations = 150;
  constexpr long kStep = 3;
  std::size_t failures = 0;
  for (long allowed = 0; allowed < kWalkedAllocations; allowed += kStep) {
    SCOPED_TRACE("allocations allowed on other threads: " + std::to_string(allowed));
    const HeldFramesRun run =
        run_armed(packs, kManyThreads, out_base, Faults::other_threads, allowed);
    if (run.failure.empty()) {
      EXPECT_EQ(run.stderr_text, whole.stderr_text);
      EXPECT_TRUE(run.files == whole.files);
      continue;
    }
    ++failures;
    EXPECT_EQ(run.failure, one_thread_report);
    expect_cut_short_version_of(run, whole);
  }
  EXPECT_GT(failures, 0U) << "no allocation on another thread failed";
}

}  // namespace
}  // namespace tilegrab::testing
