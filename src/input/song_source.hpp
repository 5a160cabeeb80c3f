// song_source.hpp - the packs of the song a command line names, loaded and checked
//
// Both programs start a song here. A song is a .cdg file, or a zip archive that holds one (an
// MP3+G pair zipped, the .cdg in any folder of it). A zip is known by its content, whatever its
// name. Either way the operations get the packs and the identity of the file given, and
// tilegrab-video the zip's sound as well.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/file_identity.hpp"
#include "common/result.hpp"
#include "input/pack_file.hpp"

namespace tilegrab {

// The most a zip's .cdg member may unpack to. Packs come at 7200 bytes a second, so a whole
// 80-minute disc is 34.6 MB; a larger member is no song.
inline constexpr std::uint64_t kCdgMemberLimit = std::uint64_t{64} << 20;  // 64 MiB, in bytes

// The most a zip's sound member may unpack to: over ten times a 4-minute song as CD-quality
// WAV (42 MB), and 50 minutes of it.
inline constexpr std::uint64_t kSoundMemberLimit = std::uint64_t{512} << 20;  // 512 MiB, in bytes

// A song that comes from a pipe or a device states no length, and is held in memory: as much as
// a zip's .cdg member may hold, or for a zip, room for both of its members at their limits,
// stored, and the rest of the archive. One that never ends (/dev/zero) then ends the run.
inline constexpr ReadLimit kUnsizedSongLimit{kCdgMemberLimit, "a song"};
inline constexpr ReadLimit kUnsizedZipLimit{std::uint64_t{640} << 20, "a zipped song"};

// A zip's sound, unpacked into memory, never onto a disk.
struct SoundMember {
  std::string name;  // as the archive names it ("Artist/Song.mp3")
  std::vector<std::uint8_t> bytes;
};

struct Song {
  FileIdentity identity;             // of the file given, .cdg or zip: no output may replace it
  std::string member;                // the .cdg's name in the zip; empty for a .cdg file
  std::optional<SoundMember> sound;  // the zip's sound, where asked for and the zip holds one
};

// What becomes of a file that plainly is of another kind (an MP3, a picture: input/file_kind).
enum class OtherKinds : std::uint8_t {
  // tilegrab's: a file of whole packets is decoded whatever its first bytes; of any other length
  // the report says what it looks like instead of how to pad it.
  decode,
  // tilegrab-video's: such a file fails whatever its length, saying what it looks like.
  refuse,
};

// Whether a zip's sound is read besides its .cdg.
enum class ZippedSound : std::uint8_t { leave, read };

// The packs of a song, given in pieces of whole packets, in order: those of a .cdg file on a disk
// as they are read from it, a song held in memory (a zip's member, a file from a pipe) as one
// piece.
class SongPacks {
 public:
  // The packs of `reader`, of a file of a length, whose failures name `path`.
  SongPacks(PackFileReader reader, std::string path);

  // How many packs the song holds, as checked before any is given.
  std::uint64_t count() const { return count_; }

  // The next piece, empty once all `count()` packs are given. Fails as PackFileReader::next
  // does, with the hint that names the file.
  Result<std::span<const std::uint8_t>> next();

 private:
  std::uint64_t count_;
  PackFileReader reader_;
  std::string path_;
};

struct OpenedSong {
  Song song;
  SongPacks packs;
};

// The song at `path` (raw bytes, as given), checked to hold whole packets before any is given. A
// .cdg file on a disk stays there, its packs read as they are wanted; one that states no length
// (a pipe, a device) is read whole first, within kUnsizedSongLimit. A zip archive, read where
// libzip needs it (held whole within kUnsizedZipLimit where it states no length), has its one
// .cdg member, and with ZippedSound::read its sound (song_members.hpp says which), unpacked into
// memory within kCdgMemberLimit and kSoundMemberLimit. Fails with the failures of
// open_pack_file and PackFileReader, the failed-equality report of a length that is no whole
// number of packets, those of the zip (ZipArchive, choose_cdg_member, choose_sound_member), and
// with `other_kinds` refuse, "the song looks like an MP3 file, not CD+G graphics; give it with
// --audio". The report's hint names the file, and the member where the failure is one of a
// member.
Result<OpenedSong> open_song(const char* path, OtherKinds other_kinds = OtherKinds::decode,
                             ZippedSound sound = ZippedSound::leave);

}  // namespace tilegrab
