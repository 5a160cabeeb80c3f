// zip_builder.hpp - zip archives for tests: made by the zip and 7-Zip programs, or crafted here
//
// The programs make the archives users have; the crafted ones state what a damaged or hostile
// archive states (a size it does not hold, a CRC its data does not have), which no archiver
// writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tilegrab::testing {

enum class ZipMethod : std::uint16_t { stored = 0, deflate = 8 };

struct ZipEntry {
  std::string name{};
  std::vector<std::uint8_t> content{};
  ZipMethod method = ZipMethod::deflate;
  std::optional<std::uint32_t> stated_size{};  // the unpacked size stated instead of the true one
  bool wrong_crc = false;                      // a CRC-32 that the content does not have
};

// An archive of `entries` in their order, compressed with zlib (raw deflate), each with its
// local header and its entry in the central directory, which agree.
std::vector<std::uint8_t> crafted_zip(const std::vector<ZipEntry>& entries);

// Runs Info-ZIP's zip in `folder` with `arguments` ("-q", "song.zip", "Song.cdg"); the test
// fails when it does not succeed.
void run_zip(const std::string& folder, const std::vector<std::string>& arguments);

// The 7-Zip program on PATH (7zz from Debian's 7zip, or 7z from p7zip-full), or "" where neither
// is installed.
std::string seven_zip_program();

}  // namespace tilegrab::testing
