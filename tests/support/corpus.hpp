// corpus.hpp - the real .cdg files kept beside the repository, where they are present
#pragma once

#include <sstream>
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

// Whether a missing corpus fails the corpus tests instead of skipping them: where the environment
// variable CI is set and not empty. CI systems set it, and .ci/run does too, so a run there cannot
// pass by skipping every test that reads real files.
bool corpus_required();

// Notes that the current test skips because `missing` is not found, for the line that ends a
// ctest run outside CI (tests/corpus_skips.cmake prints it).
void note_corpus_skip(const std::string& missing);

}  // namespace tilegrab::testing

// Skips the current test when `present` is false, naming `what` is missing, and notes the skip
// for the end of the run; fails it instead where the corpus is required. `what` may be a chain of
// `<<` operands.
#define TILEGRAB_SKIP_WITHOUT_CORPUS_PART(present, what)                          \
  do {                                                                            \
    if (!(present)) {                                                             \
      if (::tilegrab::testing::corpus_required()) {                               \
        FAIL() << what << " not found, and CI is set: the corpus tests must run"; \
      }                                                                           \
      std::ostringstream tilegrab_missing;                                        \
      tilegrab_missing << what;                                                   \
      ::tilegrab::testing::note_corpus_skip(tilegrab_missing.str());              \
      GTEST_SKIP() << tilegrab_missing.str() << " not found";                     \
    }                                                                             \
  } while (false)

// Skips (or, where CI is set, fails) the current test when the corpus has no .cdg file.
#define TILEGRAB_SKIP_WITHOUT_CORPUS()                                            \
  TILEGRAB_SKIP_WITHOUT_CORPUS_PART(!::tilegrab::testing::corpus_files().empty(), \
                                    "corpus at " << ::tilegrab::testing::corpus_dir())
