// output_file.cpp - an image file written through an 8192-byte buffer
#include "image_output/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fatal_failure.hpp"
#include "common/os_error.hpp"

namespace tilegrab {
namespace {

constexpr mode_t kNewFilePermissions = 0666;  // narrowed by the user's umask

}  // namespace

OutputFile OutputFile::create(const char* path) {
  const int descriptor =
      ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFilePermissions);
  if (descriptor < 0) {
    fatal_failure("create output file: " + os_error_text(errno));
  }
  return OutputFile(descriptor);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor_(other.descriptor_), buffered_(other.buffered_), buffer_(other.buffer_) {
  other.descriptor_ = -1;
  other.buffered_ = 0;
}

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) {
    (void)flush();
    ::close(descriptor_);
  }
}

Status OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (buffered_ + bytes.size() > buffer_.size()) {
    if (Status status = flush(); !status.ok()) {
      return status;
    }
    if (bytes.size() >= buffer_.size()) {
      return write_to_file(bytes);  // Large writes bypass the buffer.
    }
  }
  std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
  buffered_ += bytes.size();
  return Status::success();
}

Status OutputFile::flush() {
  const std::size_t pending = buffered_;
  // The buffer is emptied even when the write fails, so a failure is reported once and the
  // closing flush does not repeat it.
  buffered_ = 0;
  return write_to_file(std::span<const std::uint8_t>(buffer_.data(), pending));
}

Status OutputFile::write_to_file(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Status::failure(os_error_text(errno));
    }
    if (written == 0) {
      return Status::failure("the file accepted no more bytes");
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return Status::success();
}

}  // namespace tilegrab
