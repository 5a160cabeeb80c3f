// browser.hpp - runs a browser test script in headless Chromium (tests/browser/browse.mjs)
#pragma once

#include <string>
#include <vector>

#include "support/corpus.hpp"
#include "support/run_binary.hpp"

namespace tilegrab::testing {

// What browse.mjs ends with where the browser or the npm package that drives it is missing.
inline constexpr int kBrowserMissingStatus = 77;
// What a shell gives a command it cannot find: the status of a run without node.
inline constexpr int kNodeMissingStatus = 127;

struct BrowserScript {
  std::string root;     // the folder served to the page
  std::string script;   // a module of tests/browser/ or a path: what the page is made to do
  std::string out_dir;  // where its screenshots go, as <name>.png
  std::vector<std::string> arguments = {};  // handed to the script
  std::string viewport = "800x600";         // WIDTHxHEIGHT in CSS pixels, at a device scale of 1
  bool byte_ranges = true;  // false: files served whole, as servers without range requests do
  std::string browser = "chromium";  // or "firefox": Firefox ESR, through puppeteer-core
};

// Runs browse.mjs with node. A script named without a slash is one of tests/browser/.
RunResult run_browser_script(const BrowserScript& run);

// Whether the run could not start a browser here: no node, or no browser or package to drive it.
inline bool browser_missing(const RunResult& result) {
  return result.exit_status == kBrowserMissingStatus || result.exit_status == kNodeMissingStatus;
}

}  // namespace tilegrab::testing

// Skips the current test where `result` found no browser, or fails it where CI is set (as for the
// corpus), so that CI cannot pass by skipping every browser test. scripts/install-deps.sh installs
// Chromium and playwright-core.
#define TILEGRAB_SKIP_WITHOUT_BROWSER(result)                                              \
  do {                                                                                     \
    if (::tilegrab::testing::browser_missing(result)) {                                    \
      if (::tilegrab::testing::corpus_required()) {                                        \
        FAIL() << "no headless browser with its driver, and CI is set: the browser tests " \
                  "must run\n"                                                             \
               << (result).stderr_text;                                                    \
      }                                                                                    \
      GTEST_SKIP() << "no headless browser with its driver (scripts/install-deps.sh)";     \
    }                                                                                      \
  } while (false)
