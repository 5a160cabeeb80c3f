// output_file.cpp - image files through an 8192-byte buffer, each put under its name whole
#include "image_output/output_file.hpp"

#include <cstring>

#include "common/write_all.hpp"
#include "files/write_failure.hpp"

namespace tilegrab {

Status OutputFile::create(const char* path, const FileIdentity& input) {
  buffered_ = 0;
  return files_.open(path, std::span<const FileIdentity>(&input, 1), Access::write, file_);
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
  buffered_ = 0;
  return files_.commit(file_, step);
}

Status OutputFile::write_to_file(std::span<const std::uint8_t> bytes, StepName step) {
  if (const int error = write_all(file_.descriptor(), bytes); error != 0) {
    // What was written is no whole file: it goes, and the name keeps what it had.
    file_.discard();
    return write_failure(error, step);
  }
  return {};
}

}  // namespace tilegrab
