// library_run.cpp - every song of a library to its video, several at once, with a summary
#include "library/library_run.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <list>
#include <utility>
#include <vector>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "common/processors.hpp"
#include "common/quoted_path.hpp"
#include "common/standard_error.hpp"
#include "library/library_plan.hpp"
#include "library/library_progress.hpp"
#include "library/library_summary.hpp"
#include "library/program_name.hpp"
#include "library/song_process.hpp"
#include "library/song_walk.hpp"

namespace tilegrab {
namespace {

constexpr StepName kLibraryStep = "make library's videos";
// How long the run waits for a song's run to end before it looks again (and redraws).
constexpr timespec kPollInterval{0, 20'000'000};
constexpr mode_t kNewFolderMode = 0777;

using State = SongResult::State;

// Makes every folder of `path` up to its last component that is not there yet.
Status make_folders_of(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
      return failed(Failure("create output folder", os_error_text(errno)));
    }
  }
  return {};
}

// The line that says a song failed, with its name.
std::string song_failure_line(const PlannedSong& song, std::string_view reason) {
  std::string line(kVideoLinePrefix);
  append_quoted_path(line, song.song.path);
  line += ": ";
  line += reason;
  line += "\n";
  return line;
}

// The results a run starts from: the songs skipped and refused by the plan are done already.
std::vector<SongResult> results_of_plan(const std::vector<PlannedSong>& songs) {
  std::vector<SongResult> results(songs.size());
  for (std::size_t i = 0; i < songs.size(); ++i) {
    if (songs[i].action == PlannedAction::skip) {
      results[i].state = State::skipped;
    } else if (songs[i].action == PlannedAction::refuse) {
      results[i].state = State::failed;
      results[i].failure = songs[i].refusal;
    }
  }
  return results;
}

class LibraryRun {
 public:
  LibraryRun(const LibraryRequest& request, std::string program, std::vector<PlannedSong> songs)
      : request_(request),
        program_(std::move(program)),
        songs_(std::move(songs)),
        results_(results_of_plan(songs_)),
        progress_(songs_.size()) {}

  // Runs every song to be made, the longest first: the run lasts at least as long as its longest
  // song, and a long song started last would make it longer. A song's length is its packs, not
  // its file's size: a zip's size is mostly its sound's, whose bit rate varies from song to song.
  // Gives whether all were made or skipped.
  Result<bool> run() {
    const std::size_t jobs = request_.jobs.value_or(default_jobs());
    const std::vector<std::size_t> order = start_order();
    std::size_t next = 0;
    while (true) {
      const int signal = interrupting_signal();
      if (signal != 0 && !passed_on_) {
        for (Running& running : running_) {
          running.process.signal(signal);
        }
        passed_on_ = true;
      }
      while (signal == 0 && running_.size() < jobs && next < order.size()) {
        TRY(start(order[next++]));
      }
      if (running_.empty() && (signal != 0 || next == order.size())) {
        break;
      }
      if (!TRY(reap())) {
        (void)::nanosleep(&kPollInterval, nullptr);
      }
      TRY(progress_.update(count(State::made) + count(State::skipped) + count(State::failed),
                           count(State::failed)));
    }
    TRY(progress_.clear());
    // Written after a signal too: it says how far the run came.
    TRY(write_standard_error(
        {library_summary(songs_, results_, interrupting_signal(), request_.no_audio)},
        OnSignal::stop_if_waiting));
    return interrupting_signal() == 0 && count(State::failed) == 0;
  }

 private:
  struct Running {
    std::size_t song;
    SongProcess process;
  };

  // The songs to be made, the longest first, in the plan's order where lengths are equal.
  std::vector<std::size_t> start_order() const {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < songs_.size(); ++i) {
      if (songs_[i].action == PlannedAction::make) {
        order.push_back(i);
      }
    }
    std::stable_sort(order.begin(), order.end(), [this](std::size_t one, std::size_t other) {
      return songs_[one].packs > songs_[other].packs;
    });
    return order;
  }

  std::size_t count(State state) const {
    return static_cast<std::size_t>(
        std::count_if(results_.begin(), results_.end(),
                      [state](const SongResult& result) { return result.state == state; }));
  }

  // Records that the song at `index` failed for `reason`, and says so with the song's name.
  Status fail_here(std::size_t index, const std::string& reason) {
    results_[index].state = State::failed;
    results_[index].failure = reason;
    return progress_.print_above(song_failure_line(songs_[index], reason));
  }

  // Records that the song at `index` failed as `end` says, and shows its report, then how its
  // run ended where the report does not say.
  Status fail(std::size_t index, const SongEnd& end) {
    TRY(progress_.print_above(end.report));
    if (end.failure_untold) {
      return fail_here(index, end.failure);
    }
    results_[index].state = State::failed;
    results_[index].failure = end.failure;
    return {};
  }

  // Starts the run of the song at `index`.
  Status start(std::size_t index) {
    const PlannedSong& song = songs_[index];
    if (request_.out_dir) {
      if (Status made = make_folders_of(song.video); !made) {
        return fail_here(index, made.error().text());
      }
    }
    std::vector<std::string> arguments = request_.song_options;
    arguments.insert(arguments.end(), {"--", song.song.path, song.video});
    Result<SongProcess> process = SongProcess::start(program_, arguments);
    if (!process) {
      return fail_here(index, process.error().text());
    }
    running_.push_back({index, std::move(*process)});
    return {};
  }

  // Takes in every run that has ended; gives whether one had.
  Result<bool> reap() {
    bool any = false;
    while (true) {
      int status = 0;
      const pid_t ended = ::waitpid(-1, &status, WNOHANG);
      if (ended <= 0) {
        return any;
      }
      const auto found =
          std::find_if(running_.begin(), running_.end(),
                       [ended](const Running& run) { return run.process.id() == ended; });
      if (found == running_.end()) {
        continue;
      }
      any = true;
      const std::size_t index = found->song;
      const SongEnd end = found->process.ended(status, interrupting_signal());
      running_.erase(found);
      switch (end.kind) {
        case SongEnd::Kind::Made:
          results_[index].state = State::made;
          results_[index].without_sound = !end.with_sound;
          break;
        case SongEnd::Kind::Interrupted:
          break;
        case SongEnd::Kind::Failed:
          TRY(fail(index, end));
          break;
      }
    }
  }

  const LibraryRequest& request_;
  std::string program_;
  std::vector<PlannedSong> songs_;
  std::vector<SongResult> results_;
  LibraryProgress progress_;
  std::list<Running> running_;  // a list, since a process cannot be assigned
  bool passed_on_ = false;
};

}  // namespace

std::size_t default_jobs() {
  return usable_processors();
}

Result<bool> run_library(const LibraryRequest& request) {
  return with_memory_of(kLibraryStep, [&]() -> Result<bool> {
    const std::string program = TRY(running_program());
    std::vector<LibrarySong> found = TRY(find_songs(request.paths));
    std::vector<PlannedSong> songs = TRY(plan_library(request, std::move(found)));
    for (const PlannedSong& song : songs) {
      if (song.action == PlannedAction::refuse) {
        TRY(write_standard_error({song_failure_line(song, song.refusal)}));
      }
    }
    LibraryRun run(request, program, std::move(songs));
    return run.run();
  });
}

}  // namespace tilegrab
