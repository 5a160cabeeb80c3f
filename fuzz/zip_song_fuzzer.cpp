// zip_song_fuzzer.cpp - any bytes, taken for a zipped song: the file-kind test, the archive's
// directory, every member unpacked within a limit, and the choice of the song's members
//
// Whatever the bytes, nothing crashes, leaks or reads out of bounds; a member that unpacks is
// exactly the size it states and within the limit; the members chosen are a .cdg and a sound.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_check.hpp"
#include "input/file_kind.hpp"
#include "input/song_members.hpp"
#include "input/sound_rule.hpp"
#include "input/zip_archive.hpp"

namespace tilegrab::fuzzing {
namespace {

// Small, so that an input stating a large member costs the run no time: the limit is checked
// before anything is unpacked, and never passed after.
constexpr std::uint64_t kMemberLimit = 1 << 20;

bool ends_in_extension(std::string_view name, std::string_view lower_extension) {
  if (name.size() <= lower_extension.size() ||
      name[name.size() - lower_extension.size() - 1] != '.') {
    return false;
  }
  const std::string_view found = name.substr(name.size() - lower_extension.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const char character = found[i];
    const char lower =
        character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    if (lower != lower_extension[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace tilegrab::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilegrab;
  using namespace tilegrab::fuzzing;
  const std::span<const std::uint8_t> bytes(data, size);
  const FileKind kind = file_kind_of(bytes);
  FUZZ_CHECK((kind == FileKind::unknown) == file_kind_name(kind).empty(),
             "every kind but unknown has a name");

  Result<ZipArchive> archive = ZipArchive::open(bytes);
  if (!archive) {
    FUZZ_CHECK(!archive.error().text().empty(), "a failure to open says why");
    return 0;
  }
  for (const ZipMember& member : archive->members()) {
    const Result<std::vector<std::uint8_t>> content =
        archive->read(member, UnpackLimit{kMemberLimit, "a member"});
    if (content) {
      FUZZ_CHECK(content->size() == member.size, "a member unpacks to the size it states");
      FUZZ_CHECK(content->size() <= kMemberLimit, "no member passes the limit");
    }
  }
  const std::vector<ZipMember>& members = archive->members();
  const Result<std::size_t> cdg = choose_cdg_member(members);
  if (!cdg) {
    return 0;
  }
  FUZZ_CHECK(*cdg < members.size() && ends_in_extension(members[*cdg].name, "cdg"),
             "the song's member is a .cdg");
  const Result<std::optional<std::size_t>> sound = choose_sound_member(members, members[*cdg]);
  if (sound && *sound) {
    bool is_sound = false;
    for (const std::string_view extension : kSoundExtensions) {
      is_sound = is_sound || ends_in_extension(members[**sound].name, extension);
    }
    FUZZ_CHECK(**sound < members.size() && is_sound, "the song's sound is a sound member");
  }
  return 0;
}
