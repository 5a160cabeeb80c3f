// unnamed_file.cpp - a new file written whole before it gets its name, in one step
#include "image_output/unnamed_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "common/temporary_file.hpp"
#include "common/write_all.hpp"

namespace tilegrab {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

// "/proc/self/fd/N": the path by which a file without a name can be linked to one, without the
// privilege that linking the descriptor itself (AT_EMPTY_PATH) needs.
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

// Closes the descriptor however the write ends; the file goes with it unless it was linked.
class ClosedAtEnd {
 public:
  explicit ClosedAtEnd(int descriptor) : descriptor_(descriptor) {}
  ClosedAtEnd(const ClosedAtEnd&) = delete;
  ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;
  ~ClosedAtEnd() { ::close(descriptor_); }

 private:
  int descriptor_;
};

// Whether `error`, from an open with O_TMPFILE, says that the file system (or the kernel, for
// EISDIR) makes no file without a name.
bool no_unnamed_files(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

UnnamedOutcome UnnamedFiles::write_new(std::string_view final_path,
                                       std::span<const std::uint8_t> bytes) {
  const std::string_view folder = split_final_path(final_path).folder;
  folder_.assign(folder.empty() ? std::string_view(".") : folder);
  const int descriptor = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (descriptor < 0) {
    return no_unnamed_files(errno) ? UnnamedOutcome::not_possible : UnnamedOutcome::not_written;
  }
  const ClosedAtEnd closed(descriptor);
  // What failed here fails again the ordinary way, which reports it.
  if (write_all(descriptor, bytes) != 0) {
    return UnnamedOutcome::not_written;
  }
  final_path_.assign(final_path);
  const DescriptorPath linkable(descriptor);
  if (::linkat(AT_FDCWD, linkable.c_str(), AT_FDCWD, final_path_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    // Without /proc the file cannot be linked: none can, this run.
    return errno == EEXIST   ? UnnamedOutcome::name_taken
           : errno == ENOENT ? UnnamedOutcome::not_possible
                             : UnnamedOutcome::not_written;
  }
  return UnnamedOutcome::placed;
}

}  // namespace tilegrab
