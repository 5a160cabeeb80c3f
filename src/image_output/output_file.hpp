// output_file.hpp - image files through an 8192-byte buffer, each put under its name whole
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "files/pending_file.hpp"
#include "files/whole_files.hpp"

namespace tilegrab {

inline constexpr std::size_t kOutputBufferBytes = 8192;

// One object writes all the image files of a run in turn, so its buffer is allocated once. Each
// write step names the step its failure reports ("write png", "flush png write"). The files go
// through the run's writer (files/whole_files.hpp), which puts each under its name whole.
class OutputFile {
 public:
  explicit OutputFile(WholeFiles& files) : files_(files) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the file for `path` (raw bytes, as given). Refuses the file `input` (the pack file
  // being read, under any name) before touching it. Fails as WholeFiles::open fails.
  Status create(const char* path, const FileIdentity& input);

  // Appends `bytes`, passing full buffers on to the file; large writes bypass the buffer.
  Status write(std::span<const std::uint8_t> bytes, StepName step);

  // Passes everything buffered on to the file.
  Status flush(StepName step);

  // Puts the file under its name. A file system that reports a write error only now (a network
  // file system, a quota) fails here, and the name keeps what it had.
  Status close(StepName step);

 private:
  Status write_to_file(std::span<const std::uint8_t> bytes, StepName step);

  WholeFiles& files_;
  PendingFile file_;
  std::size_t buffered_ = 0;
  std::array<std::uint8_t, kOutputBufferBytes> buffer_;
};

}  // namespace tilegrab
