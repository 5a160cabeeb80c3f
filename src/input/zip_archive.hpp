// zip_archive.hpp - a zip archive, in memory or in a file, its members listed and read into
// memory by libzip
//
// libzip is loaded by the first open (zip_library.hpp). Nothing is ever extracted to disk: a member
// is unpacked into a byte array, and only up to a size the caller sets, so that an archive that
// unpacks to far more than it holds is a failure and not an exhausted memory. An archive in a
// file is read where libzip needs it, never held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "common/scoped_descriptor.hpp"

struct zip;
struct zip_error;
struct zip_source;

namespace tilegrab {

struct ZipLibrary;

// The step of a failure to read the archive itself, and of one to unpack a member of it.
inline constexpr StepName kReadZipStep = "read zip file";
inline constexpr StepName kUnpackMemberStep = "unpack zip member";

// One member as the archive's central directory describes it, before anything is unpacked.
struct ZipMember {
  std::uint64_t index = 0;
  std::string name;          // as the archive names it, folders included ("a/Song.cdg")
  std::uint64_t size = 0;    // its unpacked size as the directory states it
  std::uint16_t method = 0;  // the zip compression method (0 stored, 8 deflate, 9 Deflate64)
  bool encrypted = false;
  bool is_folder = false;  // a name ending in "/" holds no data
};

// The most a member may unpack to, and the kind of member it is for ("a .cdg file").
struct UnpackLimit {
  std::uint64_t bytes = 0;
  std::string_view member_kind;
};

// Closes an archive opened only to be read, through the library that opened it.
struct DiscardZip {
  const ZipLibrary* library = nullptr;
  void operator()(zip* archive) const;
};

class ZipArchive {
 public:
  // The archive in `bytes`, which must outlive it: its directory is read, no member unpacked.
  // Fails with "read zip file" and libzip's description ("Not a zip archive" becomes a
  // description that says the end of the archive is missing, for a file that starts like one).
  static Result<ZipArchive> open(std::span<const std::uint8_t> bytes);

  // The archive whose bytes are `pieces`, one after another, which must outlive it; fails as
  // open() does.
  static Result<ZipArchive> open_pieces(std::span<const std::vector<std::uint8_t>> pieces);

  // The archive in the regular file open as `descriptor`, read from its start through a
  // descriptor of the archive's own; fails as open() does, or with the system's description.
  static Result<ZipArchive> open_file(int descriptor);

  // Every entry of the directory, in its order.
  const std::vector<ZipMember>& members() const { return members_; }

  // The unpacked content of `member`, which must be one of members(). Fails with "unpack zip
  // member" where the member states a size over the limit (before anything is unpacked), is
  // encrypted or compressed by a method libzip does not read (which the description names),
  // unpacks to more or fewer bytes than it states, or fails its CRC or its decompression.
  Result<std::vector<std::uint8_t>> read(const ZipMember& member, const UnpackLimit& limit) const;

 private:
  ZipArchive() = default;

  // The archive of `source`, which it takes whether it opens or not.
  static Result<ZipArchive> open_source(const ZipLibrary& zip, zip_source* source,
                                        zip_error& error);

  // A member libzip does not read (Deflate64), unpacked by 7-Zip's program from the archive's
  // file, or from a file in memory of its bytes.
  Result<std::vector<std::uint8_t>> read_with_seven_zip(const ZipMember& member,
                                                        const UnpackLimit& limit) const;

  std::unique_ptr<zip, DiscardZip> archive_;
  std::vector<ZipMember> members_;
  // Where the archive's bytes are, for 7-Zip: the file it was opened from, or the bytes in memory.
  std::unique_ptr<ScopedDescriptor> file_;
  std::vector<std::span<const std::uint8_t>> held_;
};

}  // namespace tilegrab
