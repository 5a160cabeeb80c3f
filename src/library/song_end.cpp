// song_end.cpp - how a song's run ended: from its status and its outcome record
#include "library/song_end.hpp"

#include <string.h>
#include <sys/wait.h>

#include <utility>

#include "common/exit_status.hpp"
#include "library/program_name.hpp"

namespace tilegrab {
namespace {

std::string signal_name(int signal) {
  const char* name = ::sigabbrev_np(signal);
  // Signal 9 gives "SIGKILL"; a signal without an abbreviation gives its number, as "SIG40". The
  // temporary string lives until the whole expression is done, so its c_str() holds.
  return std::string("SIG") + (name != nullptr ? name : std::to_string(signal).c_str());
}

// A failed run whose status alone tells how it ended: the report gets a line that says it.
SongEnd ended_with_status(int status, std::string report) {
  // `kind` keeps its default, Failed, and `failure_untold` stays false because the report's added
  // line tells the failure.
  SongEnd end;
  end.failure = "the song's run ended with status " + std::to_string(status);
  end.report = std::move(report) + std::string(kVideoLinePrefix) + end.failure + "\n";
  return end;
}

}  // namespace

SongEnd song_end(int wait_status, int interrupting_signal, std::string report,
                 const std::optional<SongOutcome>& outcome) {
  if (WIFSIGNALED(wait_status)) {
    const int signal = WTERMSIG(wait_status);
    SongEnd end;
    end.report = std::move(report);
    // No signal has the number 0, so an `interrupting_signal` of 0 matches none.
    if (signal == interrupting_signal) {
      end.kind = SongEnd::Kind::Interrupted;
    } else {
      end.failure = "the song's run ended by " + signal_name(signal);
      end.failure_untold = true;
    }
    return end;
  }
  const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : kFailureExitStatus;
  // Status and record must agree: exit status 0 with no record, or with a record of failure, falls
  // through to a failure "with status 0".
  if (status == kSuccessExitStatus && outcome && outcome->made) {
    return SongEnd{SongEnd::Kind::Made, outcome->sound, std::move(report), {}, false};
  }
  if (status == kFailureExitStatus && outcome && !outcome->made) {
    std::string failure = failure_line(*outcome);
    // A record with neither step nor message gives an empty line, so the status names the failure
    // instead.
    if (!failure.empty()) {
      return SongEnd{SongEnd::Kind::Failed, std::nullopt, std::move(report), std::move(failure),
                     false};
    }
  }
  return ended_with_status(status, std::move(report));
}

}  // namespace tilegrab
