// zip_archive.cpp - a zip archive, in memory or in a file, its members listed and read into
// memory by libzip
#include "input/zip_archive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "common/interrupt_signals.hpp"
#include "common/os_error.hpp"
#include "common/out_of_memory.hpp"
#include "input/seven_zip.hpp"
#include "input/zip_library.hpp"
#include "input/zip_member_check.hpp"

namespace tilegrab {
namespace {

// libzip's length of a file source that runs to the file's end.
constexpr zip_int64_t kToTheEnd = -1;

// Members are unpacked in pieces of this size, between which a signal is looked at.
constexpr std::uint64_t kUnpackPieceBytes = std::uint64_t{4} << 20;

// libzip's error as the failure of `step`; its running out of memory as ours.
Failure zip_failure(const ZipLibrary& zip, StepName step, zip_error_t& error,
                    SourceLocation where = SourceLocation::current()) {
  if (zip.error_code_zip(&error) == ZIP_ER_MEMORY) {
    return Failure::out_of_memory(step, where);
  }
  std::string description = zip.error_strerror(&error);
  if (zip.error_code_zip(&error) == ZIP_ER_NOZIP) {
    // Only files that start with a zip's signature come here, so the directory at the end of
    // the archive is what is missing.
    description = "no central directory at its end: the archive is cut short, or damaged";
  }
  return Failure(step, std::move(description), where);
}

// libzip's error in unpacking a member. Its "inconsistent" there is the member's data against
// its headers (sizes that are not the data's), which its text does not say.
Failure member_failure(const ZipLibrary& zip, zip_error_t& error,
                       SourceLocation where = SourceLocation::current()) {
  if (zip.error_code_zip(&error) == ZIP_ER_INCONS) {
    return Failure(kUnpackMemberStep,
                   std::string(zip.error_strerror(&error)) +
                       " (the member's data does not match what its headers state)",
                   where);
  }
  return zip_failure(zip, kUnpackMemberStep, error, where);
}

// libzip's own error object, released however reading ends.
class ZipError {
 public:
  explicit ZipError(const ZipLibrary& zip) : zip_(zip) { zip_.error_init(&error_); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
  ~ZipError() { zip_.error_fini(&error_); }
  zip_error_t* get() { return &error_; }

 private:
  const ZipLibrary& zip_;
  zip_error_t error_{};
};

struct CloseFile {
  const ZipLibrary* zip;
  void operator()(zip_file_t* file) const { (void)zip->fclose(file); }
};
using FileHandle = std::unique_ptr<zip_file_t, CloseFile>;

Result<ZipMember> member_at(const ZipLibrary& zip, zip_t& archive, std::uint64_t index) {
  zip_stat_t status;
  zip.stat_init(&status);
  if (zip.stat_index(&archive, index, 0, &status) != 0) {
    return failed(zip_failure(zip, kReadZipStep, *zip.get_error(&archive)));
  }
  ZipMember member;
  member.index = index;
  member.name = (status.valid & ZIP_STAT_NAME) != 0 ? status.name : "";
  member.size = status.size;
  member.method = status.comp_method;
  member.encrypted = status.encryption_method != ZIP_EM_NONE;
  member.is_folder = member.name.ends_with('/');
  return member;
}

}  // namespace

void DiscardZip::operator()(zip* archive) const {
  library->discard(archive);
}

Result<ZipArchive> ZipArchive::open(std::span<const std::uint8_t> bytes) {
  const ZipLibrary& zip = *TRY(zip_library());
  ZipError error(zip);
  zip_source_t* source = zip.source_buffer_create(bytes.data(), bytes.size(), 0, error.get());
  if (source == nullptr) {
    return failed(zip_failure(zip, kReadZipStep, *error.get()));
  }
  ZipArchive archive = TRY(open_source(zip, source, *error.get()));
  archive.held_.push_back(bytes);
  return archive;
}

Result<ZipArchive> ZipArchive::open_pieces(std::span<const std::vector<std::uint8_t>> pieces) {
  const ZipLibrary& zip = *TRY(zip_library());
  // libzip reads the bytes where they are, and keeps no pointer to this list of them.
  std::vector<zip_buffer_fragment_t> fragments;
  TRY(with_memory_of(kReadZipStep, [&]() -> Status {
    for (const std::vector<std::uint8_t>& piece : pieces) {
      fragments.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
    }
    return {};
  }));
  ZipError error(zip);
  zip_source_t* source =
      zip.source_buffer_fragment_create(fragments.data(), fragments.size(), 0, error.get());
  if (source == nullptr) {
    return failed(zip_failure(zip, kReadZipStep, *error.get()));
  }
  ZipArchive archive = TRY(open_source(zip, source, *error.get()));
  TRY(with_memory_of(kReadZipStep, [&]() -> Status {
    archive.held_.assign(pieces.begin(), pieces.end());
    return {};
  }));
  return archive;
}

Result<ZipArchive> ZipArchive::open_file(int descriptor) {
  const ZipLibrary& zip = *TRY(zip_library());
  // A descriptor of its own, which the source closes with its stream.
  const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    return failed(Failure(kReadZipStep, os_error_text(errno)));
  }
  FILE* stream = ::fdopen(own, "rb");
  if (stream == nullptr) {
    const int error_number = errno;
    ::close(own);
    return failed(Failure(kReadZipStep, os_error_text(error_number)));
  }
  ZipError error(zip);
  zip_source_t* source = zip.source_filep_create(stream, 0, kToTheEnd, error.get());
  if (source == nullptr) {
    (void)std::fclose(stream);
    return failed(zip_failure(zip, kReadZipStep, *error.get()));
  }
  ZipArchive archive = TRY(open_source(zip, source, *error.get()));
  archive.file_ = std::make_unique<ScopedDescriptor>(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
  return archive;
}

Result<ZipArchive> ZipArchive::open_source(const ZipLibrary& zip, zip_source_t* source,
                                           zip_error_t& error) {
  zip_t* opened = zip.open_from_source(source, ZIP_RDONLY, &error);
  if (opened == nullptr) {
    zip.source_free(source);  // the archive takes the source only when it opens
    return failed(zip_failure(zip, kReadZipStep, error));
  }
  ZipArchive archive;
  archive.archive_ = std::unique_ptr<struct zip, DiscardZip>(opened, DiscardZip{&zip});
  const zip_int64_t count = zip.get_num_entries(opened, 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    archive.members_.push_back(TRY(member_at(zip, *opened, static_cast<std::uint64_t>(index))));
  }
  return archive;
}

Result<std::vector<std::uint8_t>> ZipArchive::read_with_seven_zip(const ZipMember& member,
                                                                  const UnpackLimit& limit) const {
  TRY(check_member_readable(member, limit, true));
  const std::optional<std::string> program = seven_zip_program();
  if (!program) {
    return failed(Failure(kUnpackMemberStep,
                          "compressed with Deflate64 (zip method 9), which tilegrab unpacks with "
                          "7-Zip's program, 7zz or 7z, and neither is installed: install 7-Zip "
                          "(Debian's package 7zip)"));
  }
  if (file_ && file_->get() >= 0) {
    return unpack_with_seven_zip(*program, file_->get(), member);
  }
  const ScopedDescriptor in_memory(TRY(file_in_memory(held_)));
  return unpack_with_seven_zip(*program, in_memory.get(), member);
}

Result<std::vector<std::uint8_t>> ZipArchive::read(const ZipMember& member,
                                                   const UnpackLimit& limit) const {
  const ZipLibrary& zip = *archive_.get_deleter().library;
  const bool libzip_reads = zip.compression_method_supported(member.method, 0) != 0;
  if (!libzip_reads && member.method == kDeflate64Method) {
    return read_with_seven_zip(member, limit);
  }
  TRY(check_member_readable(member, limit, libzip_reads));
  const FileHandle file(zip.fopen_index(archive_.get(), member.index, 0), CloseFile{&zip});
  if (!file) {
    return failed(member_failure(zip, *zip.get_error(archive_.get())));
  }
  std::vector<std::uint8_t> content =
      TRY(with_memory_of(kUnpackMemberStep, [&]() -> Result<std::vector<std::uint8_t>> {
        return std::vector<std::uint8_t>(member.size);
      }));
  std::uint64_t length = 0;
  while (length < content.size()) {
    // Unpacking hundreds of megabytes takes seconds: a signal is looked at between pieces.
    TRY(check_interrupted());
    const zip_int64_t got =
        zip.fread(file.get(), content.data() + length,
                  std::min<std::uint64_t>(kUnpackPieceBytes, content.size() - length));
    if (got < 0) {
      return failed(member_failure(zip, *zip.file_get_error(file.get())));
    }
    if (got == 0) {
      break;
    }
    length += static_cast<std::uint64_t>(got);
  }
  if (length < content.size()) {
    return failed(Failure(kUnpackMemberStep, "it unpacks to " + std::to_string(length) +
                                                 " bytes, fewer than the " +
                                                 std::to_string(member.size) + " it states"));
  }
  // One read past the stated size: the member's end, where libzip checks its CRC, or more data
  // than it states, which is never kept.
  std::uint8_t beyond = 0;
  const zip_int64_t more = zip.fread(file.get(), &beyond, 1);
  if (more < 0) {
    return failed(member_failure(zip, *zip.file_get_error(file.get())));
  }
  if (more > 0) {
    return failed(Failure(kUnpackMemberStep, "it unpacks to more than the " +
                                                 std::to_string(member.size) + " bytes it states"));
  }
  return content;
}

}  // namespace tilegrab
