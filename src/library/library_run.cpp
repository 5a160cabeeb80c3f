// library_run.cpp - every song of a library to its video, several at once, with a summary
#include "library/library_run.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "common/processors.hpp"
#include "common/standard_error.hpp"
#include "library/library_plan.hpp"
#include "library/library_progress.hpp"
#include "library/library_summary.hpp"
#include "library/run_log.hpp"
#include "library/song_lines.hpp"
#include "library/song_process.hpp"
#include "library/song_walk.hpp"

namespace tilegrab {
namespace {

constexpr StepName kLibraryStep = "make library's videos";
// How long the run waits for a song's run to end before it looks again (and redraws).
constexpr timespec kPollInterval{0, 20'000'000};
constexpr mode_t kNewFolderMode = 0777;

using State = SongResult::State;
using Clock = std::chrono::steady_clock;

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

// The outcome of `result` as the log names it.
std::string_view outcome_word(State state) {
  switch (state) {
    case State::not_made:
      return "not made";
    case State::made:
      return "made";
    case State::skipped:
      return "up to date";
    case State::duplicate:
      return "duplicate";
    case State::failed:
      return "failed";
    case State::not_followed:
      return "not followed";
    case State::planned:
      return "to make";
  }
  return {};
}

// The record of `song`, left as `result` says, for the log.
LogRecord log_record(const PlannedSong& song, const SongResult& result) {
  LogRecord record;
  record.path = song.song.path;
  if (!song.video.empty()) {
    record.video = song.video;
  }
  record.outcome = outcome_word(result.state);
  switch (result.state) {
    case State::made:
    case State::planned:
    case State::not_made:
      record.reason = video_state_words(song.state);
      break;
    case State::skipped:
      break;
    case State::failed:
      record.reason = result.failure;
      break;
    case State::duplicate:
    case State::not_followed:
      record.reason = song.reason;
      break;
  }
  if (result.state == State::made) {
    if (result.sound) {
      record.sound = result.sound->name;
      record.sound_in_zip = result.sound->member;
    }
  } else {
    record.sound = planned_sound_name(song.sound);
    record.sound_in_zip = song.sound.kind == PlannedSound::Kind::in_zip;
  }
  record.seconds = result.seconds;
  return record;
}

// The line a song that the plan has decided gets before any run starts, if any.
std::optional<std::string> plan_line(const PlannedSong& song) {
  switch (song.action) {
    case PlannedAction::refuse:
    case PlannedAction::duplicate:
    case PlannedAction::not_followed:
      return song_line(song, song.reason);
    case PlannedAction::make:
    case PlannedAction::skip:
      break;
  }
  return std::nullopt;
}

class LibraryRun {
 public:
  LibraryRun(const LibraryRequest& request, std::string program, LibraryPlan plan,
             std::optional<RunLog> log)
      : request_(request),
        program_(std::move(program)),
        plan_(std::move(plan)),
        results_(results_of_plan(plan_.songs, request.dry_run)),
        log_(std::move(log)),
        progress_(songs_to_make(), packs_to_make()) {}

  // Says what the plan decided, then runs every song to be made, the longest first: the run
  // lasts at least as long as its longest song, and a long song started last would make it
  // longer. A song's length is its packs, not its file's size: a zip's size is mostly its
  // sound's, whose bit rate varies from song to song. Gives whether all were made or skipped.
  Result<bool> run() {
    TRY(tell_plan());
    if (request_.dry_run) {
      return finish();
    }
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
      TRY(progress_.update(done_, packs_done_, count(State::failed) - refused_));
    }
    TRY(progress_.clear());
    for (std::size_t i = 0; i < results_.size(); ++i) {
      if (results_[i].state == State::not_made) {
        TRY(write_log(i));
      }
    }
    return finish();
  }

 private:
  struct Running {
    std::size_t song;
    SongProcess process;
    Clock::time_point start;
  };

  std::size_t songs_to_make() const {
    return static_cast<std::size_t>(
        std::count_if(plan_.songs.begin(), plan_.songs.end(),
                      [](const PlannedSong& song) { return song.action == PlannedAction::make; }));
  }

  std::uint64_t packs_to_make() const {
    std::uint64_t packs = 0;
    for (const PlannedSong& song : plan_.songs) {
      packs += song.action == PlannedAction::make ? song.packs : 0;
    }
    return packs;
  }

  // The lines and log records of what the plan decided: with --dry-run every song's line on
  // standard output; otherwise a line for each song that is not made, and a record for each
  // song that is not to be made.
  Status tell_plan() {
    refused_ = count(State::failed);
    std::string dry_run;
    for (std::size_t i = 0; i < plan_.songs.size(); ++i) {
      const PlannedSong& song = plan_.songs[i];
      if (request_.dry_run) {
        dry_run += dry_run_line(song);
      } else if (const std::optional<std::string> line = plan_line(song)) {
        TRY(write_standard_error({*line}));
      }
      if (request_.dry_run || song.action != PlannedAction::make) {
        TRY(write_log(i));
      }
    }
    if (dry_run.empty()) {
      return {};
    }
    dry_run.pop_back();  // print_standard_output ends the text with its own line feed
    return print_standard_output(dry_run);
  }

  // The summary, written after a signal too: it says how far the run came.
  Result<bool> finish() {
    TRY(write_standard_error({library_summary(plan_, results_, interrupting_signal(),
                                              request_.no_audio, request_.dry_run)},
                             OnSignal::stop_if_waiting));
    return interrupting_signal() == 0 && count(State::failed) == 0;
  }

  Status write_log(std::size_t index) {
    return log_ ? log_->write(log_record(plan_.songs[index], results_[index])) : Status{};
  }

  // The songs to be made, the longest first, in the plan's order where lengths are equal.
  std::vector<std::size_t> start_order() const {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < plan_.songs.size(); ++i) {
      if (plan_.songs[i].action == PlannedAction::make) {
        order.push_back(i);
      }
    }
    std::stable_sort(order.begin(), order.end(), [this](std::size_t one, std::size_t other) {
      return plan_.songs[one].packs > plan_.songs[other].packs;
    });
    return order;
  }

  std::size_t count(State state) const {
    return static_cast<std::size_t>(
        std::count_if(results_.begin(), results_.end(),
                      [state](const SongResult& result) { return result.state == state; }));
  }

  // Records that the song at `index` ended as `state`, and logs it.
  Status end_song(std::size_t index, State state, Clock::time_point start) {
    results_[index].state = state;
    results_[index].seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ++done_;
    packs_done_ += plan_.songs[index].packs;
    return write_log(index);
  }

  // Records that the song at `index` failed for `reason`, and says so with the song's name.
  Status fail_here(std::size_t index, const std::string& reason, Clock::time_point start) {
    results_[index].failure = reason;
    TRY(progress_.print_above(song_line(plan_.songs[index], reason)));
    return end_song(index, State::failed, start);
  }

  // Records that the song at `index` failed as `end` says, and shows its report, then how its
  // run ended where the report does not say.
  Status fail(std::size_t index, const SongEnd& end, Clock::time_point start) {
    TRY(progress_.print_above(end.report));
    if (end.failure_untold) {
      return fail_here(index, end.failure, start);
    }
    results_[index].failure = end.failure;
    return end_song(index, State::failed, start);
  }

  // Starts the run of the song at `index`.
  Status start(std::size_t index) {
    const PlannedSong& song = plan_.songs[index];
    const Clock::time_point start = Clock::now();
    if (request_.out_dir) {
      if (Status made = make_folders_of(song.video); !made) {
        return fail_here(index, made.error().text(), start);
      }
    }
    std::vector<std::string> arguments = request_.song_options;
    arguments.insert(arguments.end(), {"--", song.song.path, song.video});
    Result<SongProcess> process = SongProcess::start(program_, arguments);
    if (!process) {
      return fail_here(index, process.error().text(), start);
    }
    running_.push_back({index, std::move(*process), start});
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
      const Clock::time_point start = found->start;
      const SongEnd end = found->process.ended(status, interrupting_signal());
      running_.erase(found);
      switch (end.kind) {
        case SongEnd::Kind::Made:
          results_[index].sound = end.sound;
          TRY(progress_.print_above(made_line(plan_.songs[index], end.sound)));
          TRY(end_song(index, State::made, start));
          break;
        case SongEnd::Kind::Interrupted:
          break;
        case SongEnd::Kind::Failed:
          TRY(fail(index, end, start));
          break;
      }
    }
  }

  const LibraryRequest& request_;
  std::string program_;
  LibraryPlan plan_;
  std::vector<SongResult> results_;
  std::optional<RunLog> log_;
  LibraryProgress progress_;
  std::list<Running> running_;  // a list, since a process cannot be assigned
  bool passed_on_ = false;
  std::size_t refused_ = 0;  // songs the plan failed, which the progress line does not count
  std::size_t done_ = 0;
  std::uint64_t packs_done_ = 0;
};

}  // namespace

std::size_t default_jobs() {
  return usable_processors();
}

Result<bool> run_library(const LibraryRequest& request) {
  return with_memory_of(kLibraryStep, [&]() -> Result<bool> {
    const std::string program = TRY(running_program());
    std::vector<LibrarySong> found = TRY(find_songs(request.paths));
    LibraryPlan plan = TRY(plan_library(request, std::move(found)));
    std::optional<RunLog> log;
    if (request.log) {
      log.emplace(TRY(RunLog::open(*request.log)));
    }
    LibraryRun run(request, program, std::move(plan), std::move(log));
    return run.run();
  });
}

}  // namespace tilegrab
