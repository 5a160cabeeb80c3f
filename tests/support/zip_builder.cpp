// zip_builder.cpp - zip archives for tests: made by the zip and 7-Zip programs, or crafted here
#include "support/zip_builder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "support/run_binary.hpp"

namespace tilegrab::testing {
namespace {

// Builds zip archives byte by byte, and runs or finds external archivers. crafted_zip goes over
// the entries once, writing each local header and its data to one LittleEndianWriter and the
// matching directory record to a second, then appends the directory and the end record.
// common_fields serves both headers, so they agree even where an entry asks for a false size or
// CRC.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint16_t kVersionNeeded = 20;  // 2.0: deflate
constexpr std::uint16_t kDosDate = 0x21;      // 1 January 1980, the format's first day
constexpr int kRawDeflateWindowBits = -15;    // negative: no zlib header or trailer
constexpr int kMemoryLevel = 8;

class LittleEndianWriter {
 public:
  // Keeps only the low 16 bits of the value, low byte first; u32 builds on it, so 0x04034B50 is
  // written as 50 4B 03 04.
  void u16(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void u32(std::uint32_t value) {
    u16(value & 0xFFFF);
    u16(value >> 16);
  }
  void text(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void data(const std::vector<std::uint8_t>& data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  // Also serves as the offset of whatever is written next.
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& content) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives the worst-case size for this stream's settings, so it is asked after
  // deflateInit2 and the single Z_FINISH call has room to complete.
  std::vector<std::uint8_t> packed(deflateBound(&stream, content.size()));
  // The cast only satisfies zlib's non-const pointer type; deflate reads the input without
  // changing it.
  stream.next_in = const_cast<Bytef*>(content.data());
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  const int status = deflate(&stream, Z_FINISH);
  // Trims the buffer from the bound to the bytes produced. The status is checked after deflateEnd,
  // so the throwing path frees the stream too.
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) {
    throw std::runtime_error("deflate did not finish");
  }
  return packed;
}

// The fields that the local header and the central directory share.
void common_fields(LittleEndianWriter& out, const ZipEntry& entry, std::uint32_t crc,
                   std::uint32_t packed_size) {
  out.u16(kVersionNeeded);
  out.u16(0);  // flags
  out.u16(static_cast<std::uint16_t>(entry.method));
  out.u16(0);  // time
  out.u16(kDosDate);
  out.u32(crc);
  out.u32(packed_size);
  // Only the unpacked size can be overridden: 10 bytes of content with stated_size 1000 state 1000
  // here, while the packed size still matches the data.
  out.u32(entry.stated_size.value_or(static_cast<std::uint32_t>(entry.content.size())));
  out.u16(static_cast<std::uint32_t>(entry.name.size()));
  out.u16(0);  // extra field length
}

}  // namespace

std::vector<std::uint8_t> crafted_zip(const std::vector<ZipEntry>& entries) {
  LittleEndianWriter out;
  LittleEndianWriter directory;
  for (const ZipEntry& entry : entries) {
    const std::vector<std::uint8_t> packed =
        entry.method == ZipMethod::deflate ? raw_deflate(entry.content) : entry.content;
    std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, entry.content.data(), static_cast<uInt>(entry.content.size())));
    // Flipping one bit guarantees a value different from the true CRC.
    if (entry.wrong_crc) {
      crc ^= 1;
    }
    // Taken before the local header is written, because the directory record must point at that
    // header's signature.
    const std::uint32_t offset = out.size();
    out.u32(kLocalHeaderSignature);
    common_fields(out, entry, crc, static_cast<std::uint32_t>(packed.size()));
    out.text(entry.name);
    out.data(packed);

    directory.u32(kCentralHeaderSignature);
    directory.u16(kVersionNeeded);  // made by
    common_fields(directory, entry, crc, static_cast<std::uint32_t>(packed.size()));
    // common_fields ended with the name and extra field lengths; the directory record continues
    // from there with fields that local headers lack.
    directory.u16(0);  // comment length
    directory.u16(0);  // disk
    directory.u16(0);  // internal attributes
    directory.u32(0);  // external attributes
    directory.u32(offset);
    directory.text(entry.name);
  }
  // Read before the directory is appended, so that it marks the directory's start and not its end.
  const std::uint32_t directory_offset = out.size();
  out.data(directory.bytes());
  out.u32(kEndSignature);
  out.u16(0);  // this disk
  out.u16(0);  // the directory's disk
  out.u16(static_cast<std::uint32_t>(entries.size()));
  out.u16(static_cast<std::uint32_t>(entries.size()));
  out.u32(directory.size());
  out.u32(directory_offset);
  out.u16(0);  // comment length
  // bytes() returns a reference to the writer's vector, so without the move the whole archive
  // would be copied.
  return std::move(out.bytes());
}

void run_zip(const std::string& folder, const std::vector<std::string>& arguments) {
  const RunResult result = run_program("zip", arguments, folder);
  // A failed ASSERT_EQ returns from this function only, which must therefore return void; the
  // caller carries on unless it checks for the failure.
  ASSERT_EQ(result.exit_status, 0) << "zip failed: " << result.stderr_text << result.stdout_text;
}

std::string seven_zip_program() {
  const char* path = std::getenv("PATH");
  // The whole PATH is searched for 7zz before 7z is tried, so a 7zz in the last folder wins over a
  // 7z in the first. An unset PATH is searched as an empty one and gives "".
  for (const char* name : {"7zz", "7z"}) {
    std::istringstream search(path == nullptr ? "" : path);
    std::string folder;
    while (std::getline(search, folder, ':')) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate.string();
      }
    }
  }
  return "";
}

}  // namespace tilegrab::testing
