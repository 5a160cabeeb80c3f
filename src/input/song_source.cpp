// song_source.cpp - the packs of the song a command line names, loaded and checked
#include "input/song_source.hpp"

#include <span>
#include <string_view>
#include <utility>

#include "common/file_hint.hpp"
#include "common/out_of_memory.hpp"
#include "decoder/pack.hpp"
#include "input/file_kind.hpp"
#include "input/song_members.hpp"
#include "input/zip_archive.hpp"

namespace tilegrab {
namespace {

// The step of an allocation in loading that names no step of its own.
constexpr StepName kLoadSongStep = "load song";

// Where packs come from, for the hints of their failures: a .cdg file, or a member of a zip.
struct PacksOrigin {
  const char* path;
  std::optional<std::string_view> member;

  Failure named(Failure failure) const {
    return member ? naming_member(std::move(failure), path, *member)
                  : naming_input(std::move(failure), path);
  }
};

// A file that plainly is not CD+G, as tilegrab-video refuses it.
Failure other_kind_failure(FileKind kind, const PacksOrigin& origin) {
  std::string message = "the song looks like ";
  message += file_kind_name(kind);
  message += ", not CD+G graphics";
  // A file of sound is what --audio takes; a member of a zip cannot be given there.
  if (holds_sound(kind) && !origin.member) {
    message += "; give it with --audio";
  }
  return origin.named(Failure::message(std::move(message)));
}

// `start` is the start of the packs, `length` their length in bytes.
Status check_packs(std::span<const std::uint8_t> start, std::uint64_t length,
                   OtherKinds other_kinds, const PacksOrigin& origin) {
  const FileKind kind = file_kind_of(start);
  if (other_kinds == OtherKinds::refuse && kind != FileKind::unknown) {
    return failed(other_kind_failure(kind, origin));
  }
  const std::uint64_t remainder = length % kPacketBytes;
  if (remainder == 0) {
    return {};
  }
  Failure failure = Failure::inequality("cdg file length % 96 == 0", remainder, 0);
  // Padding is advice for a .cdg cut short, never for a file of another kind or for a member,
  // which would be done to the archive.
  if (kind != FileKind::unknown) {
    return failed(
        naming_input_of_kind(std::move(failure), origin.path, file_kind_name(kind), origin.member));
  }
  if (origin.member) {
    return failed(naming_member_with_excess(std::move(failure), origin.path, *origin.member,
                                            remainder, kPacketBytes));
  }
  return failed(naming_input_with_excess(std::move(failure), origin.path, remainder, kPacketBytes));
}

Result<SoundMember> read_sound(const ZipArchive& archive, const ZipMember& member,
                               const char* path) {
  Result<std::vector<std::uint8_t>> bytes =
      archive.read(member, UnpackLimit{kSoundMemberLimit, "a sound file"});
  if (!bytes) {
    return failed(naming_audio_member(std::move(bytes.error()), path, member.name));
  }
  return SoundMember{member.name, std::move(*bytes)};
}

// The song in the zip archive `file`, read from `path`.
Result<Song> zipped_song(const PackFile& file, const char* path, OtherKinds other_kinds,
                         ZippedSound sound) {
  Result<ZipArchive> opened = ZipArchive::open(file.bytes);
  if (!opened) {
    return failed(naming_input(std::move(opened.error()), path));
  }
  const std::vector<ZipMember>& members = opened->members();
  Result<std::size_t> cdg_index = choose_cdg_member(members);
  if (!cdg_index) {
    return failed(naming_input(std::move(cdg_index.error()), path));
  }
  const ZipMember& cdg = members[*cdg_index];
  const PacksOrigin origin{path, cdg.name};
  Result<std::vector<std::uint8_t>> packs =
      opened->read(cdg, UnpackLimit{kCdgMemberLimit, "a .cdg file"});
  if (!packs) {
    return failed(origin.named(std::move(packs.error())));
  }
  TRY(check_packs(*packs, packs->size(), other_kinds, origin));
  Song song{std::move(*packs), file.identity, cdg.name, std::nullopt};
  if (sound == ZippedSound::read) {
    Result<std::optional<std::size_t>> sound_index = choose_sound_member(members, cdg);
    if (!sound_index) {
      return failed(naming_input(std::move(sound_index.error()), path));
    }
    if (*sound_index) {
      song.sound = TRY(read_sound(*opened, members[**sound_index], path));
    }
  }
  return song;
}

}  // namespace

SongPacks::SongPacks(PackFileReader reader, std::string path)
    : count_(reader.length() / kPackBytes), reader_(std::move(reader)), path_(std::move(path)) {}

Result<std::span<const std::uint8_t>> SongPacks::next() {
  Result<std::span<const std::uint8_t>> piece = reader_.next();
  if (!piece) {
    return failed(naming_input(std::move(piece.error()), path_));
  }
  return piece;
}

Result<OpenedSong> open_song(const char* path, OtherKinds other_kinds, ZippedSound sound) {
  Result<PackFileReader> opened = open_pack_file(path);
  if (!opened) {
    return failed(naming_input(std::move(opened.error()), path));
  }
  return with_memory_of(kLoadSongStep, [&]() -> Result<OpenedSong> {
    if (file_kind_of(opened->first()) != FileKind::zip) {
      TRY(check_packs(opened->first(), opened->length(), other_kinds,
                      PacksOrigin{path, std::nullopt}));
      const FileIdentity identity = opened->identity();
      return OpenedSong{Song{{}, identity, {}, std::nullopt}, SongPacks(std::move(*opened), path)};
    }
    Result<PackFile> whole = opened->read_whole();
    if (!whole) {
      return failed(naming_input(std::move(whole.error()), path));
    }
    Song song = TRY(zipped_song(*whole, path, other_kinds, sound));
    SongPacks packs(PackFileReader(PackFile{std::move(song.bytes), song.identity}), path);
    song.bytes.clear();
    return OpenedSong{std::move(song), std::move(packs)};
  });
}

Result<Song> load_song(const char* path, OtherKinds other_kinds, ZippedSound sound) {
  PackFile file = TRY(read_pack_file(path));
  return with_memory_of(kLoadSongStep, [&]() -> Result<Song> {
    if (file_kind_of(file.bytes) == FileKind::zip) {
      return zipped_song(file, path, other_kinds, sound);
    }
    TRY(check_packs(file.bytes, file.bytes.size(), other_kinds, PacksOrigin{path, std::nullopt}));
    return Song{std::move(file.bytes), file.identity, {}, std::nullopt};
  });
}

}  // namespace tilegrab
