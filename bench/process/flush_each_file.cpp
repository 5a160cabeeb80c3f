// flush_each_file.cpp - each file of a run flushed on its own before it gets its name, to weigh
// against the one flush at the end that tilegrab --sync makes
//
// Loaded with LD_PRELOAD into tilegrab, it stands before linkat, by which a file made without a
// name gets its name (the descriptor itself, or /proc/self/fd/N). FLUSH_EACH_FILE says what is done
// with the file first:
//   data   its bytes flushed to the disk (fdatasync), as a run that made each file durable would;
//   start  its bytes sent on their way to the disk without waiting (sync_file_range), so that a
//          flush at the end finds less to do.
// Only new files are linked so; a run into an empty folder makes nothing but new files.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum class Flush { none, data, start };

Flush flush_asked() {
  static const Flush asked = [] {
    const char* const text = std::getenv("FLUSH_EACH_FILE");
    const std::string_view word = text == nullptr ? "" : text;
    return word == "data" ? Flush::data : word == "start" ? Flush::start : Flush::none;
  }();
  return asked;
}

}  // namespace

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  using Linkat = int(int, const char*, int, const char*, int);
  static auto* const real = reinterpret_cast<Linkat*>(::dlsym(RTLD_NEXT, "linkat"));
  constexpr std::string_view kDescriptorPath = "/proc/self/fd/";
  const std::string_view path(from);
  int descriptor = -1;
  if ((flags & AT_EMPTY_PATH) != 0 && path.empty()) {
    descriptor = from_folder;
  } else if (path.starts_with(kDescriptorPath)) {
    std::from_chars(path.data() + kDescriptorPath.size(), path.data() + path.size(), descriptor);
  }
  if (descriptor >= 0 && flush_asked() == Flush::data) {
    ::fdatasync(descriptor);
  } else if (descriptor >= 0 && flush_asked() == Flush::start) {
    ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return real(from_folder, from, to_folder, to, flags);
}
