// pack_file.hpp - loads a .cdg file whole and checks that it holds whole subcode packets
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tilegrab {

// One subcode packet is four packs of 24 bytes; a file must hold whole packets.
inline constexpr std::size_t kPacketBytes = 96;

// The whole content of the file at `path` (raw bytes, as given). A failure to open or read it
// ends the program with "read cdg file" and the system's description.
std::vector<std::uint8_t> read_pack_file(const char* path);

// Ends the program with a failed-equality report unless the length is a multiple of 96.
void check_pack_file_length(std::size_t length);

}  // namespace tilegrab
