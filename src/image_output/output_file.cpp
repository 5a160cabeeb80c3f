// output_file.cpp - image files written through an 8192-byte buffer, one file at a time
#include "image_output/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/os_error.hpp"
#include "common/write_all.hpp"

namespace tilegrab {
namespace {

constexpr StepName kCreateStep = "create output file";
constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the user's umask

}  // namespace

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

Status OutputFile::create(const char* path, const FileIdentity& input) {
  // A name that does not exist yet gets a file made afresh, which cannot be the input: that
  // spares a look at its identity, one system call per file. Where the name exists, whatever it
  // is, the steps below decide.
  const int fresh = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFilePermissions);
  if (fresh >= 0) {
    descriptor_ = fresh;
    buffered_ = 0;
    return {};
  }
  if (errno != EEXIST) {
    return failed(Failure(kCreateStep, os_error_text(errno)));
  }
  // Opened without O_TRUNC: the file is emptied only once it is known not to be the input, and
  // the check looks at the file actually opened, whatever links led to it.
  const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, kNewFilePermissions);
  if (descriptor < 0) {
    return failed(Failure(kCreateStep, os_error_text(errno)));
  }
  descriptor_ = descriptor;
  buffered_ = 0;
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) {
    return failed(Failure(kCreateStep, os_error_text(errno)));
  }
  if (identity_of(status) == input) {
    return failed(Failure("output file is an input file"));
  }
  // Emptying means something only for a regular file that holds something; a device or a pipe
  // is written as it is.
  if (S_ISREG(status.st_mode) && status.st_size != 0 && ::ftruncate(descriptor_, 0) != 0) {
    return failed(Failure(kCreateStep, os_error_text(errno)));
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
    return failed(Failure(step, os_error_text(errno)));
  }
  return {};
}

Status OutputFile::write_to_file(std::span<const std::uint8_t> bytes, StepName step) {
  if (const int error = write_all(descriptor_, bytes); error != 0) {
    return failed(Failure(
        step, error == kNoByteWritten ? "the file accepted no more bytes" : os_error_text(error)));
  }
  return {};
}

}  // namespace tilegrab
