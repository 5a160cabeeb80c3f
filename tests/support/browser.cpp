// browser.cpp - runs a browser test script in headless Chromium (tests/browser/browse.mjs)
#include "support/browser.hpp"

#include <stdexcept>

namespace tilegrab::testing {

// Turns the request into a command line for browse.mjs, runs it with node and hands back the
// result; a std::runtime_error from the launch becomes a result that browser_missing recognizes,
// so callers can skip or fail on it.
RunResult run_browser_script(const BrowserScript& run) {
  const std::string browser_dir = TILEGRAB_BROWSER_DIR;
  // Any slash keeps the path as given: "a.mjs" gets the browser folder in front, "./a.mjs" does
  // not.
  const std::string script =
      run.script.find('/') == std::string::npos ? browser_dir + "/" + run.script : run.script;
  std::vector<std::string> arguments{browser_dir + "/browse.mjs",
                                     "--root",
                                     run.root,
                                     "--script",
                                     script,
                                     "--out",
                                     run.out_dir,
                                     "--viewport",
                                     run.viewport};
  if (!run.byte_ranges) {
    arguments.push_back("--no-ranges");
  }
  arguments.insert(arguments.end(), {"--browser", run.browser});
  // The script's own arguments come last, after every option set here.
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  try {
    return run_program("node", arguments);
  } catch (const std::runtime_error&) {
    // The text reaches the failure message where CI is set.
    RunResult missing;
    missing.exit_status = kNodeMissingStatus;
    missing.stderr_text = "node cannot be started";
    return missing;
  }
}

}  // namespace tilegrab::testing
