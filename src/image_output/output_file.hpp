// output_file.hpp - image files through an 8192-byte buffer, each put under its name whole
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/file_identity.hpp"
#include "common/result.hpp"

namespace tilegrab {

inline constexpr std::size_t kOutputBufferBytes = 8192;

// One object writes all the files of a run in turn, so its buffer is allocated once. Each write
// step names the step its failure reports ("write png", "flush png write").
//
// A file is written under a temporary name beside its own (common/temporary_file.hpp) and renamed
// over it by close(): whoever reads the name, another run that writes it at the same time, and a
// run that fails or is interrupted half way all find a whole file there, the old one or the new
// one. A file that is replaced keeps its permissions, and its owner where the process may set
// it. A name that is no regular file (a device such as /dev/null, a FIFO, a symbolic link, whose
// target it writes) is written in place, as is a file in a folder that takes no new file.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // A file still open (after a failure) is closed; what is left in the buffer is dropped, and a
  // file under its temporary name is removed.
  ~OutputFile();

  // Opens the file for `path` (raw bytes, as given) for writing: a new one under a temporary
  // name, or the file itself, emptied, where it is written in place. Refuses the file `input`
  // (the pack file being read, under any name) before touching it. Fails with
  // "create output file" and the system's description, or with "output file is an input file".
  Status create(const char* path, const FileIdentity& input);

  // Whether the last create() found something under the name (a file it replaces or writes).
  bool found_existing() const { return found_existing_; }

  // Appends `bytes`, passing full buffers on to the file; large writes bypass the buffer.
  Status write(std::span<const std::uint8_t> bytes, StepName step);

  // Passes everything buffered on to the file.
  Status flush(StepName step);

  // Closes the file and puts it under its name. A file system that reports a write error only
  // now (a network file system, a quota) fails here; the temporary file is removed then.
  Status close(StepName step);

 private:
  Status write_to_file(std::span<const std::uint8_t> bytes, StepName step);
  Status open_in_place(const char* path, const FileIdentity& input);
  Status open_temporary(const char* path, const struct stat* replaced, const FileIdentity& input);
  // Closes the descriptor and removes the temporary file, if there is one.
  void discard();

  int descriptor_ = -1;
  std::size_t buffered_ = 0;
  bool found_existing_ = false;
  std::string final_path_;
  std::string temporary_path_;  // empty when the file is written in place or is in place
  std::array<std::uint8_t, kOutputBufferBytes> buffer_;
};

}  // namespace tilegrab
