// pack_file.hpp - reads the file a song is given as: a .cdg file, or a zip that holds one
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/file_identity.hpp"
#include "common/result.hpp"

namespace tilegrab {

// One subcode packet is four packs of 24 bytes; a file must hold whole packets.
inline constexpr std::size_t kPacketBytes = 96;

// A song of three hours is 78 MB of packs; a file read in pieces of this size, a whole number of
// packets, holds a little of it at a time.
inline constexpr std::size_t kPackPieceBytes = std::size_t{16384} * kPacketBytes;  // 1.5 MiB

// The most that is held of a file that states no length, and what such a file is, for the report
// of one that gives more ("a song").
struct ReadLimit {
  std::uint64_t bytes = 0;
  std::string_view file_kind;
};

// A file read from its start. A regular file is read in pieces, up to the length the file system
// stated when it was opened: what it holds is checked from its first piece and that length
// before the rest is read, and no more of it is read than is wanted. A file that grows meanwhile
// is read to that length; one cut shorter fails. A file that states no length (a pipe, a FIFO, a
// device, /proc) is read into memory (read_whole) up to a limit, so that one that never ends
// ends the run; held in memory, its pieces are given as they were read.
class PackFileReader {
 public:
  // Bytes held in memory already (a zip's member), given as one piece.
  PackFileReader(std::vector<std::uint8_t> bytes, FileIdentity identity);
  PackFileReader(PackFileReader&& other) noexcept;
  PackFileReader& operator=(PackFileReader&&) = delete;
  PackFileReader(const PackFileReader&) = delete;
  PackFileReader& operator=(const PackFileReader&) = delete;
  ~PackFileReader();

  // The length stated, or that of the bytes held; none for a file that states none before it is
  // read whole.
  std::optional<std::uint64_t> length() const { return length_; }
  const FileIdentity& identity() const { return identity_; }
  // The start of the file: its first piece, or all of it where it is shorter.
  std::span<const std::uint8_t> first() const { return pieces_.front(); }
  // The open regular file, for a reader that reads it in its own way (libzip) instead of next();
  // -1 for a file held in memory.
  int descriptor() const { return length_ ? descriptor_ : -1; }
  // The pieces held in memory, in order, for a file held there.
  const std::vector<std::vector<std::uint8_t>>& held_pieces() const { return pieces_; }

  // The next piece of the file after those given, the first call giving first(); empty once the
  // whole length is given. Not for a file that states no length before it is read whole. Fails
  // with "read cdg file" and the system's description, or with the length read where the file
  // ends before its stated length.
  Result<std::span<const std::uint8_t>> next();

  // Reads the rest of a file that states no length into memory, to its end: it is then held, and
  // has the length read. Only before next(). Fails as next() does, with "read cdg file: out of
  // memory", and where more than `limit` comes with a description that says so.
  Status read_whole(const ReadLimit& limit);

 private:
  friend Result<PackFileReader> open_pack_file(const char* path);
  PackFileReader(int descriptor, std::optional<std::uint64_t> length, FileIdentity identity,
                 bool may_wait);
  // read_whole's reading, each piece held.
  Status read_rest(const ReadLimit& limit);

  int descriptor_;  // -1 for a file held in memory, closed once it is read there
  std::optional<std::uint64_t> length_;
  FileIdentity identity_;
  bool may_wait_ = false;  // a pipe, a FIFO or a device: read once it has bytes
  // Held: every piece. Read from the descriptor: the one piece read last, its buffer reused.
  std::vector<std::vector<std::uint8_t>> pieces_;
  std::size_t next_piece_ = 0;  // held: the piece next() gives next
  std::uint64_t given_ = 0;     // read from the descriptor: the bytes next() has given
};

// The file at `path` (raw bytes, as given) opened, its first piece read. Fails with "read cdg
// file" and the system's description, or "read cdg file: out of memory"; these failures, and
// those of the reader, name no file.
Result<PackFileReader> open_pack_file(const char* path);

}  // namespace tilegrab
