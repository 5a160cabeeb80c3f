// file_facts.hpp - what a video's record says of a file it was made from: its stamp and digest
//
// A folder run decides whether a song or its sound has changed since its video was made by
// these, cheaply first: a file whose stamp (size, modification and change times, inode) is the
// recorded one is the same file, unchanged. Any other is read and its digest compared, so that a
// file put back with its old times (cp -p, rsync -a, unzip, a restore) is still seen to differ,
// and a file only touched costs one read, not a video.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/failure.hpp"
#include "common/result.hpp"

namespace tilegrab {

struct FileStamp {
  std::uint64_t bytes = 0;
  std::int64_t modified_ns = 0;  // since the epoch
  std::int64_t changed_ns = 0;   // the inode's change time: set by every write, never by hand
  std::uint64_t inode = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_of(const struct stat& status);

// A file's stamp and the XXH3 128-bit digest of its bytes, as 32 lower-case hex digits.
struct FileFacts {
  FileStamp stamp;
  std::string digest;

  friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

// The digest of the file open as `descriptor`, read from its start to its end, a signal looked
// at between pieces. Fails with `step` and the system's description.
Result<std::string> file_digest(int descriptor, StepName step);

// The stamp of the file at `path` (through symbolic links), taken before its bytes are read, and
// its digest: a file that changes while it is read has a later change time than the stamp, and
// is read again by the next check. None for a file that is not a regular one (a pipe, a device),
// which is never read here. Fails with `step` and the system's description.
Result<std::optional<FileFacts>> file_facts(const std::string& path, StepName step);

}  // namespace tilegrab
