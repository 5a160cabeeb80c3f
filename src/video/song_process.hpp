// song_process.hpp - one song's video made by a run of this program of its own
//
// A library's songs are made by child processes rather than by threads of one process: a song
// that runs out of memory, trips an internal check or crashes in a library ends its own process
// only, and its report comes back as its standard error. Each run is exactly the run of the
// command line for that one song, so a library's videos are the same bytes as the songs' own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/result.hpp"

namespace tilegrab {

// How a song's run ended.
struct SongEnd {
  enum class Kind : std::uint8_t { Made, Failed, Interrupted };
  Kind kind = Kind::Failed;
  std::string report;  // what the run wrote on standard error
  // How a failed run ended where its report cannot tell: "the song's run ended by SIGKILL".
  std::string ending;
};

class SongProcess {
 public:
  // Starts `program` with `arguments` (after its name), its standard input /dev/null and its
  // standard error kept in memory. Fails with "start song's run" and the system's description.
  static Result<SongProcess> start(const std::string& program,
                                   const std::vector<std::string>& arguments);

  SongProcess(SongProcess&& other) noexcept;
  SongProcess& operator=(SongProcess&&) = delete;
  SongProcess(const SongProcess&) = delete;
  SongProcess& operator=(const SongProcess&) = delete;
  // A process still running is sent SIGTERM, so that it removes its temporary file, and waited
  // for.
  ~SongProcess();

  pid_t id() const { return id_; }

  // Sends `signal` to the run.
  void signal(int signal) const;

  // How the run ended, from the status waitpid gave for it. A run that a signal ended is
  // Interrupted when it is `interrupting_signal`, Failed with an ending naming the signal
  // otherwise; a run that exited with a status other than 0 is Failed, with an ending naming
  // the status unless it is 101 after a report.
  SongEnd ended(int wait_status, int interrupting_signal);

 private:
  SongProcess(pid_t id, int report) : id_(id), report_(report) {}

  std::string take_report() const;

  pid_t id_ = -1;  // -1 once it has been waited for
  int report_ = -1;
};

// The path of the program that is running, for its songs' runs. Fails with "find program".
Result<std::string> running_program();

}  // namespace tilegrab
