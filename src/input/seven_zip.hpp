// seven_zip.hpp - a Deflate64 member unpacked by 7-Zip's program, its output capped
//
// Windows' own "Send to compressed folder" writes large files with Deflate64, which libzip does
// not read. 7-Zip does; it runs as a child, reading the archive through a descriptor (never a
// name that could be taken for an option), writing the member to a pipe that is read only up to
// the member's stated size, as libzip's members are.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "input/zip_archive.hpp"

namespace tilegrab {

// The zip method number of Deflate64.
inline constexpr std::uint16_t kDeflate64Method = 9;

// 7-Zip's program as PATH finds it: "7zz" (Debian's 7zip package), or else "7z" (p7zip, and
// 7zip's later packages); none where neither is there.
std::optional<std::string> seven_zip_program();

// The content of `member` of the archive in the regular file open as `archive` (a descriptor
// that the child reads from its start), unpacked by `program`: exactly member.size bytes, which
// the caller has checked against its limit. Fails with "unpack zip member" where the program
// cannot start, fails (with its last line of error), or gives more or fewer bytes; with the
// interruption where a signal stops the run, the child then ended.
Result<std::vector<std::uint8_t>> unpack_with_seven_zip(const std::string& program, int archive,
                                                        const ZipMember& member);

// The descriptor of a file in memory (never on a disk) that holds `pieces` one after another,
// for an archive held in memory. Fails with "unpack zip member".
Result<int> file_in_memory(std::span<const std::span<const std::uint8_t>> pieces);

}  // namespace tilegrab
