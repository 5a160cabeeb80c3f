// output_file.cpp - image files through an 8192-byte buffer, each put under its name whole
#include "image_output/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/temporary_file.hpp"
#include "common/write_all.hpp"

namespace tilegrab {
namespace {

constexpr StepName kCreateStep = "create output file";
constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the user's umask

Failure creation_failure(int error_number, SourceLocation where = SourceLocation::current()) {
  return Failure(kCreateStep, os_error_text(error_number), where);
}

}  // namespace

OutputFile::~OutputFile() {
  discard();
}

void OutputFile::discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_path_.empty()) {
    ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
}

Status OutputFile::create(const char* path, const FileIdentity& input) {
  discard();
  buffered_ = 0;
  const std::string_view name(path);
  // "name/" can only be a folder.
  if (!name.empty() && name.back() == '/') {
    return failed(creation_failure(EISDIR));
  }
  struct stat existing {};
  found_existing_ = ::lstat(path, &existing) == 0;
  if (!found_existing_) {
    if (errno != ENOENT) {
      return failed(creation_failure(errno));
    }
    return open_temporary(path, nullptr, input);
  }
  if (S_ISREG(existing.st_mode)) {
    if (identity_of(existing) == input) {
      return failed(Failure("output file is an input file"));
    }
    return open_temporary(path, &existing, input);
  }
  if (S_ISDIR(existing.st_mode)) {
    return failed(creation_failure(EISDIR));
  }
  return open_in_place(path, input);
}

Status OutputFile::open_temporary(const char* path, const struct stat* replaced,
                                  const FileIdentity& input) {
  const int descriptor = create_temporary_beside(path, temporary_path_);
  if (descriptor < 0) {
    const int error = errno;
    temporary_path_.clear();
    // A folder that takes no new file (no write permission, no inode left) may still let the
    // file there be written.
    if (replaced != nullptr) {
      return open_in_place(path, input);
    }
    return failed(creation_failure(error));
  }
  descriptor_ = descriptor;
  final_path_ = path;
  if (replaced != nullptr) {
    keep_owner_and_permissions(descriptor_, *replaced);
  }
  return {};
}

Status OutputFile::open_in_place(const char* path, const FileIdentity& input) {
  // Opened without O_TRUNC: the file is emptied only once it is known not to be the input, and
  // the check looks at the file actually opened, whatever links led to it. Opening a FIFO waits
  // for its reader, until a signal ends the wait.
  int descriptor = -1;
  while ((descriptor = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, kNewFilePermissions)) < 0) {
    if (errno != EINTR) {
      return failed(creation_failure(errno));
    }
    TRY(check_interrupted());
  }
  descriptor_ = descriptor;
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    return failed(creation_failure(errno));
  }
  if (identity_of(status) == input) {
    return failed(Failure("output file is an input file"));
  }
  // Emptying means something only for a regular file that holds something; a device or a pipe
  // is written as it is.
  if (S_ISREG(status.st_mode) && status.st_size != 0 && ::ftruncate(descriptor_, 0) != 0) {
    return failed(creation_failure(errno));
  }
  return {};
}

Status OutputFile::write(std::span<const std::uint8_t> bytes, StepName step) {
  if (buffered_ + bytes.size() > buffer_.size()) {
    TRY(flush(step));
    if (bytes.size() >= buffer_.size()) {
      return write_to_file(bytes, step);
    }
  }
  std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
  buffered_ += bytes.size();
  return {};
}

Status OutputFile::flush(StepName step) {
  const std::size_t pending = buffered_;
  // The buffer is emptied even when the write fails, so a failure is reported once.
  buffered_ = 0;
  return write_to_file(std::span<const std::uint8_t>(buffer_.data(), pending), step);
}

Status OutputFile::close(StepName step) {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  buffered_ = 0;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(descriptor) != 0 && errno != EINTR) {
    const int error = errno;
    discard();
    return failed(Failure(step, os_error_text(error)));
  }
  if (!temporary_path_.empty()) {
    if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
      const int error = errno;
      discard();
      return failed(Failure(step, os_error_text(error)));
    }
    temporary_path_.clear();
  }
  return {};
}

Status OutputFile::write_to_file(std::span<const std::uint8_t> bytes, StepName step) {
  if (const int error = write_all(descriptor_, bytes); error != 0) {
    // What was written is no whole file: it goes, and the name keeps what it had.
    discard();
    if (Status interrupted = check_interrupted(); error == EINTR && !interrupted) {
      return interrupted;
    }
    return failed(Failure(
        step, error == kNoByteWritten ? "the file accepted no more bytes" : os_error_text(error)));
  }
  return {};
}

}  // namespace tilegrab
