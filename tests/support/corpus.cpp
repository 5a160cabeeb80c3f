// corpus.cpp - the real .cdg files kept beside the repository, where they are
// present
#include "support/corpus.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tilegrab::testing {

// Locates the test inputs from paths compiled in as macros, and reads the environment to decide
// whether their absence is a failure.
std::string corpus_dir() {
  return TILEGRAB_CORPUS_DIR;
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  std::error_code error;
  // With an error_code a folder that cannot be opened gives no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir(), error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".cdg") {
      files.push_back(entry.path().string());
    }
  }
  // Directory order is unspecified.
  std::sort(files.begin(), files.end());
  return files;
}

bool corpus_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

void note_corpus_skip(const std::string& missing) {
  // One line per skip, written at once in append mode, so that the notes of tests that run side
  // by side do not mix. The folder is ctest's, which a run makes, and each run clears the file
  // first; before any run there is nowhere to note, and nothing is noted.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) {
    return;
  }
  const std::string line =
      std::string(test->test_suite_name()) + "." + test->name() + "\t" + missing + "\n";
  const int file =
      ::open(TILEGRAB_CORPUS_SKIPS_FILE, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (file >= 0) {
    (void)!::write(file, line.data(), line.size());
    ::close(file);
  }
}

std::string demo_sample_path() {
  return TILEGRAB_SAMPLES_DIR "/demo.cdg";
}

}  // namespace tilegrab::testing
