// output_file.hpp - image files written through an 8192-byte buffer, one file at a time
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/file_identity.hpp"
#include "common/result.hpp"

namespace tilegrab {

inline constexpr std::size_t kOutputBufferBytes = 8192;

// One object writes all the files of a run in turn, so its buffer is allocated once. Each write
// step names the step its failure reports ("write png", "flush png write").
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // A file still open (after a failure) is closed; what is left in the buffer is dropped.
  ~OutputFile();

  // Creates the file at `path` (raw bytes, as given), or empties it if it exists, for writing.
  // Refuses the file `input` (the pack file being read, under any name) before touching it.
  // Fails with "create output file" and the system's description, or with
  // "output file is an input file".
  Status create(const char* path, const FileIdentity& input);

  // Appends `bytes`, passing full buffers on to the file; large writes bypass the buffer.
  Status write(std::span<const std::uint8_t> bytes, StepName step);

  // Passes everything buffered on to the file.
  Status flush(StepName step);

  // Closes the file. A file system that reports a write error only now (a network file system, a
  // quota) fails here.
  Status close(StepName step);

 private:
  Status write_to_file(std::span<const std::uint8_t> bytes, StepName step);

  int descriptor_ = -1;
  std::size_t buffered_ = 0;
  std::array<std::uint8_t, kOutputBufferBytes> buffer_;
};

}  // namespace tilegrab
