// library_run.cpp - every song of a library to its video, several at once, with a summary
#include "video/library_run.hpp"

#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <list>
#include <map>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "common/processors.hpp"
#include "common/quoted_path.hpp"
#include "common/standard_error.hpp"
#include "input/sound_beside.hpp"
#include "video/library_progress.hpp"
#include "video/song_process.hpp"
#include "video/song_walk.hpp"

namespace tilegrab {
namespace {

constexpr StepName kLibraryStep = "make library's videos";
// How long the run waits for a song's run to end before it looks again (and redraws).
constexpr timespec kPollInterval{0, 20'000'000};
constexpr std::string_view kProgramPrefix = "tilegrab-video: ";
constexpr std::string_view kReportStart = "tilegrab-video: failed at ";
constexpr std::string_view kSoundLineStart = "tilegrab-video: sound from ";
constexpr mode_t kNewFolderMode = 0777;

enum class State : std::uint8_t { Waiting, Running, Made, Skipped, Failed, Interrupted };

struct PlannedSong {
  LibrarySong song;
  std::string video;
  State state = State::Waiting;
  std::string failure;  // the report's message line, for the summary
  bool without_sound = false;
  std::uint64_t bytes = 0;  // the song's size, for the order in which the songs start
};

// The name of `song` with `extension` in place of its own.
std::string video_name(std::string_view song_name, std::string_view extension) {
  const std::size_t dot = song_name.rfind('.');
  const std::string_view base =
      dot == std::string_view::npos || dot == 0 ? song_name : song_name.substr(0, dot);
  return std::string(base) + "." + std::string(extension);
}

std::string video_path(const LibraryRequest& request, const LibrarySong& song) {
  if (!request.out_dir) {
    const std::size_t start = name_start(song.path);
    return song.path.substr(0, start) + video_name(song.path.substr(start), request.extension);
  }
  const std::size_t start = name_start(song.below);
  std::string path = *request.out_dir;
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  return path + song.below.substr(0, start) +
         video_name(song.below.substr(start), request.extension);
}

// The report's message line: the line after its first, or the last line of a report of
// another form, without the program's name.
std::string message_line(std::string_view report) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < report.size();) {
    const std::size_t end = std::min(report.find('\n', start), report.size());
    if (end > start) {
      lines.push_back(report.substr(start, end - start));
    }
    start = end + 1;
  }
  for (std::size_t line = 0; line + 1 < lines.size(); ++line) {
    if (lines[line].starts_with(kReportStart)) {
      return std::string(lines[line + 1]);
    }
  }
  if (lines.empty()) {
    return "the song's run ended without a report";
  }
  std::string_view last = lines.back();
  if (last.starts_with(kProgramPrefix)) {
    last.remove_prefix(kProgramPrefix.size());
  }
  return std::string(last);
}

bool newer(const timespec& one, const timespec& other) {
  return one.tv_sec != other.tv_sec ? one.tv_sec > other.tv_sec : one.tv_nsec > other.tv_nsec;
}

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

class LibraryRun {
 public:
  LibraryRun(const LibraryRequest& request, std::string program, std::vector<PlannedSong> songs)
      : request_(request),
        program_(std::move(program)),
        songs_(std::move(songs)),
        progress_(songs_.size()) {}

  // Runs every song, the largest first: the run lasts at least as long as its longest song, and
  // a long song started last would make it longer. Gives whether all were made or skipped.
  Result<bool> run() {
    const std::size_t jobs = request_.jobs.value_or(default_jobs());
    std::vector<std::size_t> order(songs_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](std::size_t one, std::size_t other) {
      return songs_[one].bytes > songs_[other].bytes;
    });
    std::size_t next = 0;
    while (true) {
      const int signal = interrupting_signal();
      if (signal != 0 && !passed_on_) {
        for (Running& running : running_) {
          running.process.signal(signal);
        }
        passed_on_ = true;
      }
      while (signal == 0 && running_.size() < jobs && next < songs_.size()) {
        TRY(start(order[next++]));
      }
      if (running_.empty() && (signal != 0 || next == songs_.size())) {
        break;
      }
      if (!TRY(reap())) {
        (void)::nanosleep(&kPollInterval, nullptr);
      }
      TRY(progress_.update(count(State::Made) + count(State::Skipped) + count(State::Failed),
                           count(State::Failed)));
    }
    TRY(progress_.clear());
    TRY(summarize());
    return interrupting_signal() == 0 && count(State::Failed) == 0;
  }

 private:
  struct Running {
    std::size_t song;
    SongProcess process;
  };

  std::size_t count(State state) const {
    return static_cast<std::size_t>(
        std::count_if(songs_.begin(), songs_.end(),
                      [state](const PlannedSong& song) { return song.state == state; }));
  }

  // Records that `song` failed, and shows its report, or how its run ended where no report says.
  Status fail(PlannedSong& song, const SongEnd& end) {
    if (end.ending.empty()) {
      song.state = State::Failed;
      song.failure = message_line(end.report);
      return progress_.print_above(end.report);
    }
    TRY(progress_.print_above(end.report));
    return fail_here(song, end.ending);
  }

  // Records that `song` failed for `reason`, and says so with the song's name.
  Status fail_here(PlannedSong& song, const std::string& reason) {
    std::string report(kProgramPrefix);
    append_quoted_path(report, song.song.path);
    report += ": " + reason + "\n";
    song.state = State::Failed;
    song.failure = reason;
    return progress_.print_above(report);
  }

  // Skips the song whose video is up to date, or starts its run.
  Status start(std::size_t index) {
    PlannedSong& song = songs_[index];
    if (song.state != State::Waiting) {
      return {};
    }
    if (up_to_date(song)) {
      song.state = State::Skipped;
      return {};
    }
    if (request_.out_dir) {
      if (Status made = make_folders_of(song.video); !made) {
        return fail_here(song, made.error().text());
      }
    }
    std::vector<std::string> arguments = request_.song_options;
    arguments.insert(arguments.end(), {"--", song.song.path, song.video});
    Result<SongProcess> process = SongProcess::start(program_, arguments);
    if (!process) {
      return fail_here(song, process.error().text());
    }
    song.state = State::Running;
    running_.push_back({index, std::move(*process)});
    return {};
  }

  // A song is up to date when its video is newer than the song and than its sound.
  bool up_to_date(const PlannedSong& song) {
    struct stat video {};
    struct stat input {};
    if (::stat(song.video.c_str(), &video) != 0 || !S_ISREG(video.st_mode) ||
        ::stat(song.song.path.c_str(), &input) != 0 || !newer(video.st_mtim, input.st_mtim)) {
      return false;
    }
    if (request_.no_audio) {
      return true;
    }
    const std::optional<std::string> sound =
        sound_beside(song.song.path, names_of_folder(song), song.video);
    struct stat sound_status {};
    return !sound || (::stat(sound->c_str(), &sound_status) == 0 &&
                      newer(video.st_mtim, sound_status.st_mtim));
  }

  // The names in the song's folder, read once for all its songs.
  const std::vector<std::string>& names_of_folder(const PlannedSong& song) {
    const std::size_t start = name_start(song.song.path);
    const std::string folder = start == 0 ? std::string(".") : song.song.path.substr(0, start);
    auto [entry, added] = folders_.try_emplace(folder);
    if (added) {
      entry->second = folder_names(folder).value_or(std::vector<std::string>{});
    }
    return entry->second;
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
      PlannedSong& song = songs_[found->song];
      const SongEnd end = found->process.ended(status, interrupting_signal());
      running_.erase(found);
      switch (end.kind) {
        case SongEnd::Kind::Made:
          song.state = State::Made;
          song.without_sound = end.report.find(kSoundLineStart) == std::string::npos;
          break;
        case SongEnd::Kind::Interrupted:
          song.state = State::Interrupted;
          break;
        case SongEnd::Kind::Failed:
          TRY(fail(song, end));
          break;
      }
    }
  }

  Status summarize() const {
    std::string summary(kProgramPrefix);
    if (const int signal = interrupting_signal(); signal != 0) {
      const char* name = ::sigabbrev_np(signal);
      summary += std::string("interrupted by SIG") + (name != nullptr ? name : "?") + ": ";
    }
    const std::size_t made = count(State::Made);
    summary += std::to_string(made) + " converted";
    if (const std::size_t silent = static_cast<std::size_t>(
            std::count_if(songs_.begin(), songs_.end(),
                          [](const PlannedSong& song) {
                            return song.state == State::Made && song.without_sound;
                          }));
        silent > 0 && !request_.no_audio) {
      summary += " (" + std::to_string(silent) + " without sound)";
    }
    summary += ", " + std::to_string(count(State::Skipped)) + " skipped, " +
               std::to_string(count(State::Failed)) + " failed";
    if (const std::size_t left = count(State::Waiting) + count(State::Interrupted); left > 0) {
      summary += ", " + std::to_string(left) + " not made";
    }
    summary += "\n";
    for (const PlannedSong& song : songs_) {
      if (song.state == State::Failed) {
        summary += "  ";
        append_quoted_path(summary, song.song.path);
        summary += ": " + song.failure + "\n";
      }
    }
    // Written after a signal too: it says how far the run came.
    return write_standard_error({summary}, OnSignal::stop_if_waiting);
  }

  const LibraryRequest& request_;
  std::string program_;
  std::vector<PlannedSong> songs_;
  LibraryProgress progress_;
  std::list<Running> running_;  // a list, since a process cannot be assigned
  std::map<std::string, std::vector<std::string>> folders_;
  bool passed_on_ = false;
};

// The songs with their videos; a song whose video another song makes already, or a folder that
// could not be read, fails at once.
std::vector<PlannedSong> plan(const LibraryRequest& request, std::vector<LibrarySong> songs) {
  std::vector<PlannedSong> planned;
  planned.reserve(songs.size());
  std::map<std::string, std::string> maker_of;
  for (LibrarySong& song : songs) {
    PlannedSong entry{std::move(song), {}, State::Waiting, {}, false, 0};
    if (struct stat status{}; ::stat(entry.song.path.c_str(), &status) == 0) {
      entry.bytes = static_cast<std::uint64_t>(status.st_size);
    }
    if (!entry.song.problem.empty()) {
      entry.state = State::Failed;
      entry.failure = entry.song.problem;
    } else {
      entry.video = video_path(request, entry.song);
      auto [maker, added] = maker_of.try_emplace(entry.video, entry.song.path);
      if (!added) {
        entry.state = State::Failed;
        entry.failure = "its video " + quoted_path(entry.video) + " is that of " +
                        quoted_path(maker->second) + " too";
      }
    }
    planned.push_back(std::move(entry));
  }
  return planned;
}

}  // namespace

std::size_t default_jobs() {
  return usable_processors();
}

Result<bool> run_library(const LibraryRequest& request) {
  return with_memory_of(kLibraryStep, [&]() -> Result<bool> {
    const std::string program = TRY(running_program());
    std::vector<PlannedSong> songs = plan(request, TRY(find_songs(request.paths)));
    for (const PlannedSong& song : songs) {
      if (song.state == State::Failed) {
        std::string line(kProgramPrefix);
        append_quoted_path(line, song.song.path);
        TRY(print_line(line + ": " + song.failure));
      }
    }
    LibraryRun run(request, program, std::move(songs));
    return run.run();
  });
}

}  // namespace tilegrab
