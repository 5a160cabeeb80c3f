// temporary_output.cpp - the video written under a temporary name beside its final one
#include "video/temporary_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "common/os_error.hpp"

namespace tilegrab {
namespace {

constexpr StepName kCreateStep = "create output file";

// mkostemp replaces these six characters with a name of its own.
constexpr std::string_view kUniqueSuffix = ".XXXXXX";
constexpr std::string_view kHiddenPrefix = ".";
constexpr mode_t kNewFileMode = 0666;

// "dir/.name.XXXXXX" for "dir/name": the same folder, so that the rename never crosses file
// systems, and hidden, so that a listing of the folder shows only finished videos.
std::string temporary_template(const std::string& final_path) {
  const std::size_t slash = final_path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::string pattern = final_path.substr(0, name_start);
  pattern += kHiddenPrefix;
  pattern += final_path.substr(name_start);
  pattern += kUniqueSuffix;
  return pattern;
}

// The permissions open() would give a new file: 0666 less the process's umask, which can only
// be read by setting it.
mode_t new_file_permissions() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileMode & ~mask;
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
  std::string temporary_path = temporary_template(final_path);
  const int descriptor = ::mkostemp(temporary_path.data(), O_CLOEXEC);
  if (descriptor < 0) {
    return failed(Failure(kCreateStep, os_error_text(errno)));
  }
  TemporaryOutput output(final_path, std::move(temporary_path), descriptor);
  if (::fchmod(descriptor, new_file_permissions()) != 0) {
    return failed(Failure(kCreateStep, os_error_text(errno)));
  }
  return output;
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

Status TemporaryOutput::commit() {
  // A file system that reports a write error only at close (a network one, a quota) fails here.
  const int closed = ::close(std::exchange(descriptor_, -1));
  if (closed != 0) {
    const int error = errno;
    discard();
    return failed(Failure("close video file", os_error_text(error)));
  }
  if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    const int error = errno;
    discard();
    return failed(Failure("rename video file", os_error_text(error)));
  }
  temporary_path_.clear();
  return {};
}

}  // namespace tilegrab
