// temporary_output.cpp - the video written under a temporary name beside its final one
#include "video/temporary_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/temporary_file.hpp"

namespace tilegrab {
namespace {

constexpr StepName kCreateStep = "create output file";

// Flushes the folder of `final_path` to the disk, so that the rename is there after a crash.
// Some file systems take no flush of a folder; the video is in place whatever they say.
void sync_folder_of(const std::string& final_path) {
  const std::string_view folder = split_final_path(final_path).folder;
  const std::string path = folder.empty() ? std::string(".") : std::string(folder);
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    (void)::fsync(descriptor);
    ::close(descriptor);
  }
}

}  // namespace

Result<TemporaryOutput> TemporaryOutput::create(const std::string& final_path,
                                                const std::vector<FileIdentity>& inputs) {
  // A folder of that name, or a name that ends in one, would fail only at the rename, after all
  // the encoding.
  struct stat existing {};
  const bool exists = ::stat(final_path.c_str(), &existing) == 0;
  if (exists && std::find(inputs.begin(), inputs.end(), identity_of(existing)) != inputs.end()) {
    return failed(Failure("output file is an input file"));
  }
  if ((exists && S_ISDIR(existing.st_mode)) || (!final_path.empty() && final_path.back() == '/')) {
    return failed(Failure(kCreateStep, os_error_text(EISDIR)));
  }
  std::string temporary_path;
  const int descriptor = create_temporary_beside(final_path, temporary_path, O_RDWR);
  if (descriptor < 0) {
    return failed(Failure(kCreateStep, os_error_text(errno)));
  }
  if (exists && S_ISREG(existing.st_mode)) {
    keep_owner_and_permissions(descriptor, existing);
  }
  return TemporaryOutput(final_path, std::move(temporary_path), descriptor);
}

TemporaryOutput::TemporaryOutput(TemporaryOutput&& other) noexcept
    : final_path_(std::move(other.final_path_)),
      temporary_path_(std::exchange(other.temporary_path_, {})),
      descriptor_(std::exchange(other.descriptor_, -1)) {}

TemporaryOutput::~TemporaryOutput() {
  discard();
}

void TemporaryOutput::discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_path_.empty()) {
    ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
}

Status TemporaryOutput::unless_interrupted() {
  Status interrupted = check_interrupted();
  if (!interrupted) {
    discard();
  }
  return interrupted;
}

Status TemporaryOutput::commit() {
  TRY(unless_interrupted());
  // Without the flush, a crash soon after the rename could leave the name on an empty or partial
  // file: the rename may reach the disk before the data.
  if (::fsync(descriptor_) != 0) {
    const int error = errno;
    discard();
    return failed(Failure("sync video file", os_error_text(error)));
  }
  // A flush of a long video may take seconds; a signal that came meanwhile still counts.
  TRY(unless_interrupted());
  // A file system that reports a write error only at close (a network one, a quota) fails here.
  if (::close(std::exchange(descriptor_, -1)) != 0) {
    const int error = errno;
    discard();
    return failed(Failure("close video file", os_error_text(error)));
  }
  // The last moment a signal still stops the run: after the rename the video is finished.
  TRY(unless_interrupted());
  if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    const int error = errno;
    discard();
    return failed(Failure("rename video file", os_error_text(error)));
  }
  temporary_path_.clear();
  sync_folder_of(final_path_);
  return {};
}

}  // namespace tilegrab
