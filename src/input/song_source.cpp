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
  // which would be done to the archive, nor for one that does not read as packs.
  if (kind != FileKind::unknown) {
    return failed(
        naming_input_of_kind(std::move(failure), origin.path, file_kind_name(kind), origin.member));
  }
  if (origin.member) {
    return failed(naming_member_with_excess(std::move(failure), origin.path, *origin.member,
                                            remainder, kPacketBytes));
  }
  const Padding padding = reads_as_packs(start) ? Padding::advised : Padding::unsaid;
  return failed(
      naming_input_with_excess(std::move(failure), origin.path, remainder, kPacketBytes, padding));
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

// The packs of the zip archive `reader` holds or reads from its file, and the rest of the song.
struct ZippedSong {
  Song song;
  std::vector<std::uint8_t> packs;
};

Result<ZippedSong> zipped_song(const PackFileReader& reader, const char* path,
                               OtherKinds other_kinds, ZippedSound sound) {
  Result<ZipArchive> opened = reader.descriptor() >= 0
                                  ? ZipArchive::open_file(reader.descriptor())
                                  : ZipArchive::open_pieces(reader.held_pieces());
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
  ZippedSong zipped{Song{reader.identity(), cdg.name, std::nullopt}, std::move(*packs)};
  if (sound == ZippedSound::read) {
    Result<std::optional<std::size_t>> sound_index = choose_sound_member(members, cdg);
    if (!sound_index) {
      return failed(naming_input(std::move(sound_index.error()), path));
    }
    if (*sound_index) {
      zipped.song.sound = TRY(read_sound(*opened, members[**sound_index], path));
    }
  }
  return zipped;
}

}  // namespace

SongPacks::SongPacks(PackFileReader reader, std::string path)
    : count_(reader.length().value_or(0) / kPackBytes),
      reader_(std::move(reader)),
      path_(std::move(path)) {}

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
    PackFileReader& reader = *opened;
    const bool zipped = file_kind_of(reader.first()) == FileKind::zip;
    // A file that states no length is read whole, within the limit for what its first bytes show.
    if (!reader.length()) {
      if (Status read = reader.read_whole(zipped ? kUnsizedZipLimit : kUnsizedSongLimit); !read) {
        return failed(naming_input(std::move(read.error()), path));
      }
    }
    if (!zipped) {
      TRY(check_packs(reader.first(), *reader.length(), other_kinds,
                      PacksOrigin{path, std::nullopt}));
      const FileIdentity identity = reader.identity();
      return OpenedSong{Song{identity, {}, std::nullopt}, SongPacks(std::move(reader), path)};
    }
    ZippedSong zipped_one = TRY(zipped_song(reader, path, other_kinds, sound));
    SongPacks packs(PackFileReader(std::move(zipped_one.packs), reader.identity()), path);
    return OpenedSong{std::move(zipped_one.song), std::move(packs)};
  });
}

}  // namespace tilegrab
