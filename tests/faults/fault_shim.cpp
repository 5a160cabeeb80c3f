// fault_shim.cpp - fails chosen system calls of the program it is loaded into, for fault tests
//
// Loaded with LD_PRELOAD, it stands between the program and the C library for the calls with
// which output files are made, written, flushed, closed and named. TILEGRAB_FAULTS lists the
// faults, ';' apart, each CALL@N=ERROR or CALL@N+=ERROR: the Nth call of CALL (counted from 1)
// fails with ERROR (a name such as ENOSPC, or a number), and with '+' every call after it too,
// as a disk that stays full. CALL is one of:
//   write         write, writev, pwrite or pwritev into a regular file
//   read          pread of a regular file open for writing too (a video read back, a spool
//                 file copied)
//   open_tmpfile  open or openat with O_TMPFILE
//   open_create   open or openat with O_CREAT (and no O_TMPFILE)
//   close         close of a regular file open for writing; the descriptor is closed all the
//                 same, as Linux closes it whatever close returns
//   fsync, fdatasync, syncfs
//   rename        rename, renameat or renameat2
//   link          link or linkat
// Standard input, output and error, pipes, devices and the program's own eventfds are never
// counted among the writes, so that a count names the same file on every run.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum class Call : std::uint8_t {
  write,
  read,
  open_tmpfile,
  open_create,
  close,
  fsync,
  fdatasync,
  syncfs,
  rename,
  link,
};
constexpr std::size_t kCalls = 10;

constexpr std::array<std::string_view, kCalls> kCallNames{
    "write", "read",      "open_tmpfile", "open_create", "close",
    "fsync", "fdatasync", "syncfs",       "rename",      "link"};

struct ErrorName {
  std::string_view name;
  int number;
};
constexpr ErrorName kErrorNames[] = {
    {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EIO", EIO},
    {"EROFS", EROFS},   {"EACCES", EACCES}, {"EPERM", EPERM},
    {"EEXIST", EEXIST}, {"ENOENT", ENOENT}, {"EINVAL", EINVAL},
    {"EXDEV", EXDEV},   {"EFBIG", EFBIG},   {"EMFILE", EMFILE},
    {"EBUSY", EBUSY},   {"ENOMEM", ENOMEM}, {"EOPNOTSUPP", EOPNOTSUPP}};

// One fault of TILEGRAB_FAULTS; `at` 0 for none.
struct Fault {
  std::uint64_t at = 0;
  bool onwards = false;
  int error = 0;
};

struct Faults {
  std::array<Fault, kCalls> faults{};
  std::array<std::atomic<std::uint64_t>, kCalls> counts{};
};

int error_number(std::string_view text) {
  for (const ErrorName& known : kErrorNames) {
    if (known.name == text) {
      return known.number;
    }
  }
  int number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// Reads one CALL@N[+]=ERROR into `faults`; a fault it cannot read is left out.
void read_fault(std::string_view text, Faults& faults) {
  const std::size_t at = text.find('@');
  const std::size_t equals = text.find('=');
  if (at == std::string_view::npos || equals == std::string_view::npos || equals < at) {
    return;
  }
  const std::string_view name = text.substr(0, at);
  std::string_view count = text.substr(at + 1, equals - at - 1);
  Fault fault;
  if (count.ends_with('+')) {
    fault.onwards = true;
    count.remove_suffix(1);
  }
  std::from_chars(count.data(), count.data() + count.size(), fault.at);
  fault.error = error_number(text.substr(equals + 1));
  for (std::size_t call = 0; call < kCalls; ++call) {
    if (kCallNames[call] == name) {
      faults.faults[call] = fault;
    }
  }
}

Faults& faults() {
  static Faults all;
  static const bool read = [] {
    const char* const text = std::getenv("TILEGRAB_FAULTS");
    std::string_view rest = text == nullptr ? "" : text;
    while (!rest.empty()) {
      const std::size_t end = rest.find(';');
      read_fault(rest.substr(0, end), all);
      rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
    }
    return true;
  }();
  (void)read;
  return all;
}

// Counts a call of `call`; true, with errno set, when this one is to fail.
bool fails(Call call) {
  Faults& all = faults();
  const auto index = static_cast<std::size_t>(call);
  const Fault& fault = all.faults[index];
  const std::uint64_t count = ++all.counts[index];
  if (fault.at == 0 || count < fault.at || (count > fault.at && !fault.onwards)) {
    return false;
  }
  errno = fault.error;
  return true;
}

// The files of the standard streams as the program found them when it started, before it moved
// any of them to another descriptor (tilegrab-video writes its reports to a copy of standard
// error's, and gives descriptor 2 to FFmpeg's own lines).
struct StandardStreams {
  std::array<struct stat, 3> files{};
  std::array<bool, 3> open{};
};

StandardStreams& standard_streams() {
  static StandardStreams streams;
  return streams;
}

__attribute__((constructor)) void note_standard_streams() {
  StandardStreams& streams = standard_streams();
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    const auto index = static_cast<std::size_t>(stream);
    streams.open[index] = ::fstat(stream, &streams.files[index]) == 0;
  }
}

// Whether `status` is that of the file of a standard stream, under any descriptor.
bool is_standard_stream(const struct stat& status) {
  const StandardStreams& streams = standard_streams();
  for (std::size_t stream = 0; stream < streams.files.size(); ++stream) {
    if (streams.open[stream] && streams.files[stream].st_dev == status.st_dev &&
        streams.files[stream].st_ino == status.st_ino) {
      return true;
    }
  }
  return false;
}

// Whether `descriptor` is a regular file other than a standard stream's, open for writing if
// `writing`.
bool is_regular(int descriptor, bool writing) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || is_standard_stream(status)) {
    return false;
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  return !writing || (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY);
}

// The C library's own function `name`, of type `Function`.
template <typename Function>
Function* next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

bool counts_as_open(int flags, Call& call) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    call = Call::open_tmpfile;
    return true;
  }
  if ((flags & O_CREAT) != 0) {
    call = Call::open_create;
    return true;
  }
  return false;
}

// The mode argument of an open, there only with O_CREAT or O_TMPFILE.
#define TILEGRAB_OPEN_MODE(flags, mode)                             \
  mode_t mode = 0;                                                  \
  if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) { \
    va_list arguments;                                              \
    va_start(arguments, flags);                                     \
    mode = static_cast<mode_t>(va_arg(arguments, int));             \
    va_end(arguments);                                              \
  }

int checked_open(int directory, const char* path, int flags, mode_t mode) {
  Call call{};
  if (counts_as_open(flags, call) && fails(call)) {
    return -1;
  }
  using Open = int(int, const char*, int, ...);
  static Open* const real = next<Open>("openat");
  return real(directory, path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  TILEGRAB_OPEN_MODE(flags, mode)
  return checked_open(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  TILEGRAB_OPEN_MODE(flags, mode)
  return checked_open(AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  TILEGRAB_OPEN_MODE(flags, mode)
  return checked_open(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  TILEGRAB_OPEN_MODE(flags, mode)
  return checked_open(directory, path, flags, mode);
}

ssize_t write(int descriptor, const void* bytes, size_t size) {
  static auto* const real = next<ssize_t(int, const void*, size_t)>("write");
  if (is_regular(descriptor, true) && fails(Call::write)) {
    return -1;
  }
  return real(descriptor, bytes, size);
}

ssize_t writev(int descriptor, const iovec* pieces, int count) {
  static auto* const real = next<ssize_t(int, const iovec*, int)>("writev");
  if (is_regular(descriptor, true) && fails(Call::write)) {
    return -1;
  }
  return real(descriptor, pieces, count);
}

ssize_t pwrite(int descriptor, const void* bytes, size_t size, off_t offset) {
  static auto* const real = next<ssize_t(int, const void*, size_t, off_t)>("pwrite");
  if (is_regular(descriptor, true) && fails(Call::write)) {
    return -1;
  }
  return real(descriptor, bytes, size, offset);
}

ssize_t pwrite64(int descriptor, const void* bytes, size_t size, off_t offset) {
  static auto* const real = next<ssize_t(int, const void*, size_t, off_t)>("pwrite64");
  if (is_regular(descriptor, true) && fails(Call::write)) {
    return -1;
  }
  return real(descriptor, bytes, size, offset);
}

ssize_t pread(int descriptor, void* bytes, size_t size, off_t offset) {
  static auto* const real = next<ssize_t(int, void*, size_t, off_t)>("pread");
  if (is_regular(descriptor, true) && fails(Call::read)) {
    return -1;
  }
  return real(descriptor, bytes, size, offset);
}

ssize_t pread64(int descriptor, void* bytes, size_t size, off_t offset) {
  static auto* const real = next<ssize_t(int, void*, size_t, off_t)>("pread64");
  if (is_regular(descriptor, true) && fails(Call::read)) {
    return -1;
  }
  return real(descriptor, bytes, size, offset);
}

int close(int descriptor) {
  static auto* const real = next<int(int)>("close");
  const bool counted = is_regular(descriptor, true);
  const int closed = real(descriptor);
  if (counted && fails(Call::close)) {
    return -1;
  }
  return closed;
}

int fsync(int descriptor) {
  static auto* const real = next<int(int)>("fsync");
  return fails(Call::fsync) ? -1 : real(descriptor);
}

int fdatasync(int descriptor) {
  static auto* const real = next<int(int)>("fdatasync");
  return fails(Call::fdatasync) ? -1 : real(descriptor);
}

int syncfs(int descriptor) {
  static auto* const real = next<int(int)>("syncfs");
  return fails(Call::syncfs) ? -1 : real(descriptor);
}

int rename(const char* from, const char* to) {
  static auto* const real = next<int(const char*, const char*)>("rename");
  return fails(Call::rename) ? -1 : real(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static auto* const real = next<int(int, const char*, int, const char*)>("renameat");
  return fails(Call::rename) ? -1 : real(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned int flags) {
  static auto* const real =
      next<int(int, const char*, int, const char*, unsigned int)>("renameat2");
  return fails(Call::rename) ? -1 : real(from_folder, from, to_folder, to, flags);
}

int link(const char* from, const char* to) {
  static auto* const real = next<int(const char*, const char*)>("link");
  return fails(Call::link) ? -1 : real(from, to);
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  static auto* const real = next<int(int, const char*, int, const char*, int)>("linkat");
  return fails(Call::link) ? -1 : real(from_folder, from, to_folder, to, flags);
}

}  // extern "C"
