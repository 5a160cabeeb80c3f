// same_bytes_test.cpp - held frames of every real file are the same bytes on one processor and on
// all of them, run after run
//
// Each run of the binary is a new process, so the compressors' states lie at other addresses
// each time, and on all processors each frame is encoded by whichever thread is free.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/corpus.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// Every file of `folder` by name.
std::map<std::string, std::vector<std::uint8_t>> files_in(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return files;
}

// Held frames at threshold 0, every screen there is, in `folder`, on the processors `cpus`
// names for taskset (all of them when empty).
std::map<std::string, std::vector<std::uint8_t>> held_frames(const std::string& cdg,
                                                             const std::string& mode,
                                                             const std::string& cpus,
                                                             const std::string& folder) {
  const std::string pin = cpus.empty() ? "" : "taskset -c " + cpus + " ";
  const RunResult run = run_shell_script(
      pin + R"("$TILEGRAB" ")" + cdg + R"(" f --held-frames 0 )" + mode + " 2>/dev/null", folder);
  EXPECT_EQ(run.exit_status, 0) << cdg;
  return files_in(folder);
}

TEST(HeldFrameFiles, SameBytesOnOneProcessorAndOnAllOnTheCorpus) {
  TILEGRAB_SKIP_WITHOUT_CORPUS();
  for (const std::string& cdg : corpus_files()) {
    for (const std::string mode : {"cdg", "cdeg"}) {
      SCOPED_TRACE(cdg + " " + mode);
      const TempDir one;
      const TempDir all;
      const auto on_one = held_frames(cdg, mode, "0", one.path());
      const auto on_all = held_frames(cdg, mode, "", all.path());
      ASSERT_EQ(on_all.size(), on_one.size());
      for (const auto& [name, bytes] : on_one) {
        const auto found = on_all.find(name);
        ASSERT_TRUE(found != on_all.end()) << name;
        EXPECT_TRUE(found->second == bytes) << name << " holds other bytes on all processors";
      }
    }
  }
}

}  // namespace
}  // namespace tilegrab::testing
