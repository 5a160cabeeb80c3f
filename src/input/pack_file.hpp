// pack_file.hpp - reads the file a song is given as: a .cdg file, or a zip that holds one
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/file_identity.hpp"
#include "common/result.hpp"

namespace tilegrab {

// One subcode packet is four packs of 24 bytes; a file must hold whole packets.
inline constexpr std::size_t kPacketBytes = 96;

struct PackFile {
  std::vector<std::uint8_t> bytes;  // the whole content
  FileIdentity identity;            // so that no output file can replace it
};

// The whole content of the file at `path` (raw bytes, as given); song_source checks what it holds.
// Fails with "read cdg file" and the system's description, or "read cdg file: out of memory"; the
// report's hint names the file.
Result<PackFile> read_pack_file(const char* path);

// A song of three hours is 78 MB of packs; a file read in pieces of this size, a whole number of
// packets, holds a little of it at a time.
inline constexpr std::size_t kPackPieceBytes = std::size_t{16384} * kPacketBytes;  // 1.5 MiB

// A regular file read from its start in pieces, up to the length the file system stated when it
// was opened: what it holds is checked from its first piece and that length, before the rest is
// read. A file that grows meanwhile is read to that length; one cut shorter fails. A file held
// whole in memory is given as one piece.
class PackFileReader {
 public:
  explicit PackFileReader(PackFile whole);
  PackFileReader(PackFileReader&& other) noexcept;
  PackFileReader& operator=(PackFileReader&&) = delete;
  PackFileReader(const PackFileReader&) = delete;
  PackFileReader& operator=(const PackFileReader&) = delete;
  ~PackFileReader();

  std::uint64_t length() const { return length_; }
  const FileIdentity& identity() const { return identity_; }
  // The start of the file: its first piece, or all of it where it is shorter.
  std::span<const std::uint8_t> first() const { return {buffer_.data(), first_bytes_}; }

  // The next piece of the file after those given, the first call giving first(); empty once the
  // whole length is given. Fails with "read cdg file" and the system's description, or with the
  // length read where the file ends before its stated length.
  Result<std::span<const std::uint8_t>> next();

  // The whole content, as read_pack_file gives it, for a file that must be held whole (a zip).
  // Only before next() is called.
  Result<PackFile> read_whole();

 private:
  friend Result<PackFileReader> open_pack_file(const char* path);
  PackFileReader(int descriptor, std::uint64_t length, FileIdentity identity);

  int descriptor_;  // -1 for a file held whole
  std::uint64_t length_;
  FileIdentity identity_;
  std::vector<std::uint8_t> buffer_;  // one piece, or the file held whole
  std::size_t first_bytes_ = 0;
  std::uint64_t given_ = 0;  // bytes given by next()
};

// The file at `path` (raw bytes, as given) opened to be read in pieces, its first piece read; a
// file that is not regular or states no length (a pipe, a device, /proc) is read whole at once,
// as read_pack_file reads it. Fails as read_pack_file does; these failures, and those of the
// reader, name no file.
Result<PackFileReader> open_pack_file(const char* path);

}  // namespace tilegrab
