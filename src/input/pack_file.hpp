// pack_file.hpp - loads the file a song is given as whole: a .cdg file, or a zip that holds one
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace tilegrab
