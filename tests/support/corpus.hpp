// corpus.hpp - the real .cdg files kept beside the repository, where they are present
#pragma once

#include <string>
#include <vector>

namespace tilegrab::testing {

// The corpus folder, the CMake cache variable TILEGRAB_CORPUS_DIR (../shared/corpus beside the
// repository by default).
std::string corpus_dir();

// Every .cdg file directly in the corpus folder (not bad-length/), sorted; empty when absent.
std::vector<std::string> corpus_files();

// The bundled sample, samples/demo.cdg.
std::string demo_sample_path();

}  // namespace tilegrab::testing

// Skips the current test, with a message, when the corpus is not there.
#define TILEGRAB_SKIP_WITHOUT_CORPUS()                                             \
  do {                                                                             \
    if (::tilegrab::testing::corpus_files().empty()) {                             \
      GTEST_SKIP() << "corpus not found at " << ::tilegrab::testing::corpus_dir(); \
    }                                                                              \
  } while (false)
