// corpus.cpp - the real .cdg files kept beside the repository, where they are present
#include "support/corpus.hpp"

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

std::string demo_sample_path() {
  return TILEGRAB_SAMPLES_DIR "/demo.cdg";
}

}  // namespace tilegrab::testing
