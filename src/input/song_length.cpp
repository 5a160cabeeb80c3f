// song_length.cpp - how many packs a song holds, told from its size without reading its packs
#include "input/song_length.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "common/scoped_descriptor.hpp"
#include "decoder/pack.hpp"
#include "input/file_kind.hpp"
#include "input/song_members.hpp"
#include "input/zip_archive.hpp"

namespace tilegrab {
namespace {

// Enough of a file's start for file_kind_of to know a zip by.
constexpr std::size_t kStartBytes = 64;

}  // namespace

std::optional<std::uint64_t> song_length_in_packs(const char* path) {
  const ScopedDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  std::array<std::uint8_t, kStartBytes> start{};
  const ssize_t read = ::pread(file.get(), start.data(), start.size(), 0);
  if (read < 0) {
    return std::nullopt;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (file_kind_of(std::span(start.data(), static_cast<std::size_t>(read))) != FileKind::zip) {
    return size / kPackBytes;
  }
  Result<ZipArchive> archive = ZipArchive::open_file(file.get());
  if (!archive) {
    return std::nullopt;
  }
  const Result<std::size_t> cdg = choose_cdg_member(archive->members());
  if (!cdg) {
    return std::nullopt;
  }
  return archive->members()[*cdg].size / kPackBytes;
}

}  // namespace tilegrab
