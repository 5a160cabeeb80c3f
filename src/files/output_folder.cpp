// output_folder.cpp - a folder that a run writes files into, open for as long as it is used
#include "files/output_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.hpp"
#include "files/output_name.hpp"

namespace tilegrab {

Result<std::shared_ptr<OutputFolder>> OutputFolder::open(std::string_view path) {
  std::string name(path.empty() ? std::string_view(".") : path);
  bool readable = true;
  int descriptor = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0 && errno == EACCES) {
    // A folder that may be written but not read still takes files.
    readable = false;
    descriptor = ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (descriptor < 0) {
    return failed(Failure(kCreateOutputStep, os_error_text(errno)));
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    return failed(Failure(kCreateOutputStep, os_error_text(error)));
  }
  return std::shared_ptr<OutputFolder>(
      new OutputFolder(std::string(path), descriptor, readable, identity_of(status)));
}

OutputFolder::~OutputFolder() {
  ::close(descriptor_);
}

int OutputFolder::sync() const {
  if (!readable_ || ::fsync(descriptor_) == 0) {
    return 0;
  }
  // Some file systems take no flush of a folder: they keep their folders another way.
  return errno == EINVAL || errno == EOPNOTSUPP ? 0 : errno;
}

}  // namespace tilegrab
