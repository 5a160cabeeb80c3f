// whole_files.cpp - every output of a run put under its name whole, by one writer
#include "files/whole_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <utility>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "files/owner_and_permissions.hpp"
#include "files/spool_file.hpp"
#include "files/stale_temporaries.hpp"
#include "files/temporary_name.hpp"
#include "files/write_failure.hpp"

namespace tilegrab {
namespace {

constexpr StepName kSyncFileStep = "sync output file";
constexpr StepName kRenameStep = "rename output file";
constexpr StepName kSyncFolderStep = "sync output folder";
constexpr StepName kSyncAllStep = "sync output files";

// Names taken by files of other runs are passed over; past this many in a row something else is
// wrong, and the last error is the answer.
constexpr int kNameAttempts = 100;
// A FIFO or device that turns into a regular file while it is opened is looked at again, this
// many times at most.
constexpr int kLooks = 3;

// "/proc/self/fd/N": the path by which a file without a name can be linked to one, without the
// privilege that linking the descriptor itself (AT_EMPTY_PATH) needs before Linux 6.10.
class DescriptorPath {
 public:
  explicit DescriptorPath(int descriptor) {
    constexpr std::string_view kPrefix = "/proc/self/fd/";
    kPrefix.copy(text_.data(), kPrefix.size());
    char* const digits = text_.data() + kPrefix.size();
    *std::to_chars(digits, text_.data() + text_.size() - 1, descriptor).ptr = '\0';
  }
  const char* c_str() const { return text_.data(); }

 private:
  std::array<char, 32> text_{};
};

// Whether `error`, from an open with O_TMPFILE, says that the file system (or the kernel, for
// EISDIR) makes no file without a name.
bool makes_no_unnamed_files(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

Failure os_failure(StepName step, int error, SourceLocation where = SourceLocation::current()) {
  return Failure(step, os_error_text(error), where).with_system_error(error);
}

// A file that could not be made beside the one it would replace: that one stays.
Failure creation_failure(int error, bool replaces,
                         SourceLocation where = SourceLocation::current()) {
  std::string description = os_error_text(error);
  if (replaces) {
    description += "; the file of that name is left as it was";
  }
  return Failure(kCreateOutputStep, std::move(description), where).with_system_error(error);
}

// Closes `descriptor` and leaves it -1. A file system that reports a write error only at close
// (a network one, a quota) fails here. Linux releases the descriptor even when close fails, so
// it is never retried.
Status close_checked(int& descriptor, StepName write_step) {
  if (::close(std::exchange(descriptor, -1)) != 0 && errno != EINTR) {
    return failed(os_failure(write_step, errno));
  }
  return {};
}

// Makes something under a new temporary name beside `final_name` in `folder`: `make(name)`
// returns 0 or more on success, else -1 with errno set; a name taken (EEXIST) is passed over.
// Where the name would be longer than the folder takes, it is cut shorter. Returns what `make`
// returned last, with the name it was given in `temporary` (cleared on failure).
template <typename Make>
int make_temporary(const OutputFolder& folder, std::string_view final_name, std::uint64_t& count,
                   std::string& temporary, Make make) {
  // NAME_MAX is 255 on the file systems of today; the folder is asked only when a name that
  // fits that is still too long for it.
  std::size_t name_max = NAME_MAX;
  bool asked_folder = false;
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = temporary_name(final_name, this_process(), count++, name_max);
    const int made = make(temporary.c_str());
    if (made >= 0) {
      return made;
    }
    error = errno;
    if (error == ENAMETOOLONG && !asked_folder) {
      asked_folder = true;
      const long limit = ::fpathconf(folder.descriptor(), _PC_NAME_MAX);
      name_max =
          limit > 0 ? std::min<std::size_t>(static_cast<std::size_t>(limit), NAME_MAX) : NAME_MAX;
      continue;
    }
    if (error != EEXIST) {
      break;
    }
  }
  temporary.clear();
  errno = error;
  return -1;
}

}  // namespace

WholeFiles::WholeFiles(Durability durability)
    : durability_(durability), linkable_(::access("/proc/self/fd", X_OK) == 0) {
  (void)new_file_permissions();
}

Status WholeFiles::open(const char* path, std::span<const FileIdentity> inputs, Access access,
                        PendingFile& file) {
  file.discard();
  if (guess_new_ && access == Access::write && open_guessing_new(path, inputs, file)) {
    return {};
  }
  for (int look = 0; look < kLooks; ++look) {
    TRY(look_at_output_name(path, inputs, name_));
    set_guess_new(name_.kind == OutputKind::new_file && name_.path == path);
    if (name_.kind != OutputKind::in_place) {
      return make_in_folder(access, file);
    }
    bool regular = false;
    if (Status opened = open_in_place(path, inputs, access, file, regular); !opened || !regular) {
      return opened;
    }
    file.discard();
  }
  return failed(Failure(kCreateOutputStep, "the name changed while it was opened"));
}

bool WholeFiles::open_guessing_new(const char* path, std::span<const FileIdentity> inputs,
                                   PendingFile& file) {
  const PathParts parts = split_final_path(path);
  if (!folder_ || folder_->path() != parts.folder || !folder_->unnamed_possible() || !linkable_) {
    return false;
  }
  // Whatever fails here fails again the ordinary way, which looks at the name and reports.
  return make_guessed(folder_, parts.name, inputs, file);
}

bool WholeFiles::make_ahead(std::string_view path, std::span<const FileIdentity> inputs,
                            PendingFile& file) const {
  file.discard();
  const OutputFolder* const folder = ahead_.load(std::memory_order_acquire);
  if (folder == nullptr) {
    return false;
  }
  const PathParts parts = split_final_path(path);
  // ahead_folder_ is no longer written once ahead_ has been seen set.
  return folder->path() == parts.folder && make_guessed(ahead_folder_, parts.name, inputs, file);
}

bool WholeFiles::make_guessed(const std::shared_ptr<OutputFolder>& folder, std::string_view name,
                              std::span<const FileIdentity> inputs, PendingFile& file) {
  if (name.empty()) {
    return false;
  }
  const int descriptor =
      ::openat(folder->descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
  if (descriptor < 0) {
    return false;
  }
  file.form_ = PendingFile::Form::unnamed;
  file.descriptor_ = descriptor;
  file.replaces_ = false;
  file.guessed_ = true;
  file.inputs_ = inputs;
  file.name_.assign(name);
  file.folder_ = folder;
  return true;
}

void WholeFiles::set_guess_new(bool guess) {
  guess_new_ = guess;
  if (!guess) {
    ahead_.store(nullptr, std::memory_order_relaxed);
  }
}

void WholeFiles::offer_ahead(const std::shared_ptr<OutputFolder>& folder) {
  if (!guess_new_ || (ahead_folder_ && ahead_folder_ != folder)) {
    return;
  }
  if (!ahead_folder_) {
    ahead_folder_ = folder;
  }
  ahead_.store(ahead_folder_.get(), std::memory_order_release);
}

Status WholeFiles::open_in_place(const char* path, std::span<const FileIdentity> inputs,
                                 Access access, PendingFile& file, bool& regular) {
  // Never created here: what is there takes the bytes as it is. Opening a FIFO waits for its
  // reader, until a signal ends the wait.
  int descriptor = -1;
  while ((descriptor = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0) {
    if (errno != EINTR) {
      return failed(os_failure(kCreateOutputStep, errno));
    }
    TRY(check_interrupted());
  }
  file.form_ = PendingFile::Form::in_place;
  file.descriptor_ = descriptor;
  // The file actually opened, whatever links led to it, is what must not be an input.
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return failed(os_failure(kCreateOutputStep, errno));
  }
  if (is_one_of(status, inputs)) {
    return failed(Failure(kOutputIsInput));
  }
  regular = S_ISREG(status.st_mode);
  if (!regular && access == Access::read_back) {
    file.place_ = std::exchange(file.descriptor_, TRY(make_spool_file()));
    file.form_ = PendingFile::Form::spooled;
  }
  return {};
}

Status WholeFiles::make_in_folder(Access access, PendingFile& file) {
  const PathParts parts = split_final_path(name_.path);
  const bool replaces = name_.kind == OutputKind::replaced_file;
  std::shared_ptr<OutputFolder> folder = TRY(folder_for(parts.folder));
  // A file without a name would need a temporary name too before it could be renamed over the
  // one it replaces: one step of the folder more, which a rerun of held frames over thousands of
  // files feels. A file written at once takes the temporary name from the start; one written
  // long (a video) stays without a name, which a run killed meanwhile leaves nowhere.
  const bool unnamed = !(replaces && access == Access::write);
  int descriptor = -1;
  if (unnamed && linkable_ && folder->unnamed_possible()) {
    descriptor = ::openat(folder->descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
    if (descriptor >= 0) {
      file.form_ = PendingFile::Form::unnamed;
    } else if (makes_no_unnamed_files(errno)) {
      folder->no_unnamed_files();
    } else {
      return failed(creation_failure(errno, replaces));
    }
  }
  if (descriptor < 0) {
    descriptor = make_temporary(
        *folder, parts.name, temporary_names_, file.temporary_, [&folder](const char* name) {
          return ::openat(folder->descriptor(), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                          kNewFileMode);
        });
    if (descriptor < 0) {
      return failed(creation_failure(errno, replaces));
    }
    file.form_ = PendingFile::Form::temporary;
    hold_temporary(descriptor);
  }
  file.descriptor_ = descriptor;
  file.replaces_ = replaces;
  file.guessed_ = false;
  file.name_.assign(parts.name);
  if (replaces) {
    keep_owner_and_permissions(descriptor, name_.existing);
  }
  if (durability_ == Durability::at_end &&
      std::none_of(file_systems_.begin(), file_systems_.end(), [&](const auto& written) {
        return written->identity().device == folder->identity().device;
      })) {
    file_systems_.push_back(folder);
  }
  file.folder_ = std::move(folder);
  return {};
}

Result<std::shared_ptr<OutputFolder>> WholeFiles::folder_for(std::string_view path) {
  if (folder_ && folder_->path() == path) {
    return folder_;
  }
  folder_ = TRY(OutputFolder::open(path));
  const FileIdentity& identity = folder_->identity();
  if (std::find(cleaned_.begin(), cleaned_.end(), identity) == cleaned_.end()) {
    cleaned_.push_back(identity);
    if (folder_->readable()) {
      (void)remove_stale_temporaries(folder_->descriptor());
    }
  }
  return folder_;
}

Status WholeFiles::commit(PendingFile& file, StepName write_step) {
  Status placed = place(file, write_step);
  // Whatever is still open or named goes: on success nothing is.
  file.discard();
  return placed;
}

Status WholeFiles::place(PendingFile& file, StepName write_step) {
  switch (file.form_) {
    case PendingFile::Form::in_place:
      return close_checked(file.descriptor_, write_step);
    case PendingFile::Form::spooled:
      if (const int error = copy_whole_file(file.descriptor_, file.place_); error != 0) {
        return write_failure(error, write_step);
      }
      return close_checked(file.place_, write_step);
    case PendingFile::Form::unnamed:
    case PendingFile::Form::temporary:
      break;
  }
  TRY(check_interrupted());
  if (durability_ == Durability::each_file) {
    // Without the flush, a crash soon after the file gets its name could leave the name on an
    // empty or partial file: the name may reach the disk before the bytes.
    if (::fsync(file.descriptor_) != 0) {
      return failed(os_failure(kSyncFileStep, errno));
    }
    // A flush of a long video may take seconds; a signal that came meanwhile still counts.
    TRY(check_interrupted());
  }
  TRY(file.form_ == PendingFile::Form::unnamed ? link_unnamed(file, write_step)
                                               : rename_temporary(file, write_step));
  if (durability_ == Durability::each_file) {
    if (const int error = file.folder_->sync(); error != 0) {
      return failed(os_failure(kSyncFolderStep, error));
    }
  }
  return {};
}

int WholeFiles::link_descriptor(int descriptor, int folder, const char* name) {
  if (links_by_descriptor_) {
    if (::linkat(descriptor, "", folder, name, AT_EMPTY_PATH) == 0) {
      return 0;
    }
    // A kernel before 6.10 lets only a privileged process link a descriptor itself, and says
    // ENOENT to others; a sandbox may refuse it outright.
    if (errno != ENOENT && errno != EPERM) {
      return -1;
    }
    links_by_descriptor_ = false;
  }
  const DescriptorPath linkable(descriptor);
  return ::linkat(AT_FDCWD, linkable.c_str(), folder, name, AT_SYMLINK_FOLLOW);
}

Status WholeFiles::link_unnamed(PendingFile& file, StepName write_step) {
  const int folder = file.folder_->descriptor();
  if (!file.replaces_) {
    if (link_descriptor(file.descriptor_, folder, file.name_.c_str()) == 0) {
      if (Status closed = close_checked(file.descriptor_, write_step); !closed) {
        (void)::unlinkat(folder, file.name_.c_str(), 0);
        return closed;
      }
      offer_ahead(file.folder_);
      return {};
    }
    if (errno != EEXIST) {
      return failed(os_failure(kRenameStep, errno));
    }
    if (file.guessed_) {
      return place_where_taken(file, write_step);
    }
    // Another run made the name meanwhile: this file replaces that one, as it would have if it
    // had been there first.
  }
  const int linked = make_temporary(
      *file.folder_, file.name_, temporary_names_, file.temporary_,
      [&](const char* name) { return link_descriptor(file.descriptor_, folder, name); });
  if (linked < 0) {
    return failed(os_failure(kRenameStep, errno));
  }
  return rename_temporary(file, write_step);
}

Status WholeFiles::place_where_taken(PendingFile& file, StepName write_step) {
  // The name guessed free is taken (a run into the folder of an earlier one): it is looked at as
  // it should have been, and the bytes go where it leads. The names after it are looked at too.
  set_guess_new(false);
  const std::string path = file.folder_->path() + file.name_;
  PendingFile looked_at;
  TRY(open(path.c_str(), file.inputs_, Access::write, looked_at));
  if (const int error = copy_whole_file(file.descriptor_, looked_at.descriptor()); error != 0) {
    return write_failure(error, write_step);
  }
  return commit(looked_at, write_step);
}

Status WholeFiles::rename_temporary(PendingFile& file, StepName write_step) {
  TRY(close_checked(file.descriptor_, write_step));
  // The last moment a signal still stops the run: once renamed the file is finished.
  TRY(check_interrupted());
  const int folder = file.folder_->descriptor();
  if (::renameat(folder, file.temporary_.c_str(), folder, file.name_.c_str()) != 0) {
    return failed(os_failure(kRenameStep, errno));
  }
  file.temporary_.clear();
  return {};
}

Status WholeFiles::finish() {
  if (durability_ != Durability::at_end) {
    return {};
  }
  for (const std::shared_ptr<OutputFolder>& folder : file_systems_) {
    // syncfs needs a descriptor open for reading; a folder opened only as a place has none, and
    // the whole system is flushed in its stead.
    if (!folder->readable()) {
      ::sync();
    } else if (::syncfs(folder->descriptor()) != 0) {
      return failed(os_failure(kSyncAllStep, errno));
    }
  }
  file_systems_.clear();
  return {};
}

}  // namespace tilegrab
