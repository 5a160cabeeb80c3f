// output_file.hpp - an image file written through an 8192-byte buffer
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/status.hpp"

namespace tilegrab {

inline constexpr std::size_t kOutputBufferBytes = 8192;

class OutputFile {
 public:
  // Creates the file at `path` (raw bytes, as given), or empties it if it exists. A failure ends
  // the program with the generic creation message and the system's description.
  static OutputFile create(const char* path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes out whatever is still buffered (errors ignored) and closes the file.
  ~OutputFile();

  // Appends `bytes`, passing full buffers on to the file.
  Status write(std::span<const std::uint8_t> bytes);

  // Passes everything buffered on to the file.
  Status flush();

 private:
  explicit OutputFile(int descriptor) : descriptor_(descriptor) {}
  Status write_to_file(std::span<const std::uint8_t> bytes);

  int descriptor_;
  std::size_t buffered_ = 0;
  std::array<std::uint8_t, kOutputBufferBytes> buffer_;
};

}  // namespace tilegrab
