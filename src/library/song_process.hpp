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
#include "library/song_end.hpp"

namespace tilegrab {

class SongProcess {
 public:
  // Starts `program` with `arguments` (after its name) as the run of one song: the option
  // kOutcomeOption first, naming descriptor kOutcomeDescriptor, where the run's record is kept
  // in memory as its standard error is; its standard input /dev/null. The run is sent SIGTERM
  // (SIGKILL where SIGTERM is ignored) when the thread that started it ends: the folder run's
  // main thread, so that no song's run outlives the folder run, even one killed outright. Fails
  // with "start song's run" and the system's description.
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

  // How the run ended (song_end()), from the status waitpid gave for it, its standard error and
  // its record.
  SongEnd ended(int wait_status, int interrupting_signal);

 private:
  SongProcess(int report, int outcome) : report_(report), outcome_(outcome) {}

  pid_t id_ = -1;  // -1 once it has been waited for
  int report_ = -1;
  int outcome_ = -1;
};

// The path of the program that is running, for its songs' runs. Fails with "find program".
Result<std::string> running_program();

}  // namespace tilegrab
