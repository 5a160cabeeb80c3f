// exports.cpp - what the WebAssembly module gives the page: a song's bytes in, its mode, the
// screen after any number of packs as RGBA, its holds, which members of a zip are the song, and
// the project's version
//
// The page writes a file into the room tilegrab_song_room() makes, opens it, and then, at each
// animation frame, asks for the screen after the packs the sound has reached. A zip is read by
// the page, which lists its members here so that the song and its sound are chosen by the rule
// both programs follow, and each member is checked here before the page unpacks it. Only plain
// numbers and pointers into the module's memory cross; the page keeps no state of the decoder.
#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/quoted_path.hpp"
#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "input/file_kind.hpp"
#include "input/song_members.hpp"
#include "input/song_source.hpp"
#include "input/sound_rule.hpp"
#include "input/zip_member_check.hpp"
#include "render/frame_image.hpp"
#include "web/seekable_song.hpp"
#include "web/song_check.hpp"
#include "web/song_holds.hpp"

namespace tilegrab {
namespace {

constexpr std::size_t kRgbaBytesPerPixel = 4;
constexpr std::size_t kRgbaFrameBytes = kFrameWidth * kFrameHeight * kRgbaBytesPerPixel;
constexpr std::uint8_t kOpaque = 255;

// The page's number for mode cdeg; any other is cdg.
constexpr int kCdegMode = 1;

// The page's number for a sound member; any other is a .cdg member.
constexpr int kSoundMemberKind = 1;

// What the member choices return where no member is chosen: none (a zip without sound), or a
// failure, which tilegrab_message() then says.
constexpr int kNoMember = -1;
constexpr int kMemberFailure = -2;

// One song at a time: its bytes, its decoded form, and the last failure's text. The page makes
// a module of its own for each song it opens, and drops it with the song: a module's memory only
// grows, and this gives it back.
std::vector<std::uint8_t> song_bytes;
std::optional<SeekableSong> song;
std::string last_message;
std::array<std::uint8_t, kRgbaFrameBytes> rgba_frame{};
std::vector<std::uint32_t> holds;

// A name or the first bytes of a file, written by the page; the members of a zip it listed.
std::vector<std::uint8_t> text_room;
std::vector<ZipMember> members;

DecodeMode decode_mode(int mode) {
  return mode == kCdegMode ? DecodeMode::cdeg : DecodeMode::cdg;
}

Status open_song(DecodeMode mode) {
  TRY(check_song_bytes(song_bytes));
  song.emplace(song_bytes, mode);
  return {};
}

void copy_as_rgba(const FrameImage& frame) {
  const auto rgb = frame.bytes();
  for (std::size_t pixel = 0; pixel < kFrameWidth * kFrameHeight; ++pixel) {
    for (std::size_t component = 0; component < kBytesPerPixel; ++component) {
      rgba_frame[pixel * kRgbaBytesPerPixel + component] = rgb[pixel * kBytesPerPixel + component];
    }
    rgba_frame[pixel * kRgbaBytesPerPixel + kBytesPerPixel] = kOpaque;
  }
}

int remember_failure(const Failure& failure, std::string prefix = {}) {
  last_message = std::move(prefix) + std::string(failure.description());
  return 0;
}

bool member_exists(int index) {
  return index >= 0 && static_cast<std::size_t>(index) < members.size();
}

}  // namespace

// C names, which the page calls the functions by. They stay in the namespace for the names above.
extern "C" {

// Room for a file of `bytes` bytes, which the page then fills; the song open before is closed.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tilegrab_song_room(std::uint32_t bytes) {
  song.reset();
  holds.clear();
  song_bytes.assign(bytes, 0);
  return song_bytes.data();
}

// Checks the file in the room and decodes it whole in `mode` (0 cdg, 1 cdeg): 1 when it is a
// song, 0 when it is not, and tilegrab_message() then says why.
EMSCRIPTEN_KEEPALIVE int tilegrab_open_song(int mode) {
  song.reset();
  holds.clear();
  const Status opened = open_song(decode_mode(mode));
  if (!opened) {
    return remember_failure(opened.error());
  }
  return 1;
}

// The project's version, "0.6.0", as text ending in a zero byte.
EMSCRIPTEN_KEEPALIVE const char* tilegrab_version() {
  return TILEGRAB_VERSION;
}

// The reason the last call that failed failed, as UTF-8 ending in a zero byte.
EMSCRIPTEN_KEEPALIVE const char* tilegrab_message() {
  return last_message.c_str();
}

// Decodes the open song again in `mode` (0 cdg, 1 cdeg).
EMSCRIPTEN_KEEPALIVE void tilegrab_set_mode(int mode) {
  if (song && song->mode() != decode_mode(mode)) {
    song.emplace(song_bytes, decode_mode(mode));
    holds.clear();
  }
}

// The open song's packs; 0 when none is open.
EMSCRIPTEN_KEEPALIVE std::uint32_t tilegrab_pack_count() {
  return song ? static_cast<std::uint32_t>(song->pack_count()) : 0;
}

// The bytes the open song's saved states take.
EMSCRIPTEN_KEEPALIVE std::uint32_t tilegrab_checkpoint_bytes() {
  return song ? static_cast<std::uint32_t>(song->checkpoint_bytes()) : 0;
}

// The packs between two of the open song's saved states: the most a seek decodes, less one.
EMSCRIPTEN_KEEPALIVE std::uint32_t tilegrab_checkpoint_packs() {
  return song ? static_cast<std::uint32_t>(song->checkpoint_packs()) : 0;
}

// Brings the frame to the screen after the first `packs` packs (the song's pack count at most):
// 1 when it changed since the last call, so that the page draws it again, else 0.
EMSCRIPTEN_KEEPALIVE int tilegrab_show(std::uint32_t packs) {
  if (!song || !song->seek(packs)) {
    return 0;
  }
  copy_as_rgba(song->frame());
  return 1;
}

// The frame: 312 x 216 pixels of red, green, blue and alpha (opaque), rows top to bottom.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tilegrab_frame() {
  return rgba_frame.data();
}

// The frame's size in pixels.
EMSCRIPTEN_KEEPALIVE std::uint32_t tilegrab_frame_width() {
  return kFrameWidth;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t tilegrab_frame_height() {
  return kFrameHeight;
}

// The open song's holds in its mode, found on the first call: how many there are, and then
// tilegrab_hold_pairs() gives each as two numbers, its first pack and the packs it lasts.
EMSCRIPTEN_KEEPALIVE std::uint32_t tilegrab_hold_count() {
  if (song && holds.empty()) {
    holds = song_holds(song_bytes, song->mode());
  }
  return static_cast<std::uint32_t>(holds.size() / 2);
}
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tilegrab_hold_pairs() {
  return holds.data();
}

// Room for a text of `bytes` bytes (a member's name, or the first bytes of a file), which the
// page then fills.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tilegrab_text_room(std::uint32_t bytes) {
  text_room.assign(bytes, 0);
  return text_room.data();
}

// Whether the bytes in the text room, the start of a file, are those of a zip archive.
EMSCRIPTEN_KEEPALIVE int tilegrab_text_is_zip() {
  return file_kind_of(text_room) == FileKind::zip ? 1 : 0;
}

// Forgets the members listed before.
EMSCRIPTEN_KEEPALIVE void tilegrab_clear_members() {
  members.clear();
}

// Lists the next member of the zip: its name, in the text room, its zip compression method,
// whether it is encrypted, and the size it states it unpacks to (a double, which holds any
// size a member states exactly up to 2^53).
EMSCRIPTEN_KEEPALIVE void tilegrab_add_member(int method, int encrypted, double size) {
  ZipMember member;
  member.index = members.size();
  member.name.assign(text_room.begin(), text_room.end());
  member.method = static_cast<std::uint16_t>(method);
  member.encrypted = encrypted != 0;
  member.size = static_cast<std::uint64_t>(size);
  member.is_folder = member.name.ends_with('/');
  members.push_back(std::move(member));
}

// The index of the zip's one .cdg member, or kMemberFailure where it has none or several.
EMSCRIPTEN_KEEPALIVE int tilegrab_choose_cdg_member() {
  const Result<std::size_t> chosen = choose_cdg_member(members);
  if (!chosen) {
    remember_failure(chosen.error());
    return kMemberFailure;
  }
  return static_cast<int>(*chosen);
}

// The index of the sound of .cdg member `cdg`: kNoMember where the zip holds no sound, or
// kMemberFailure where its names do not tell which is the song's.
EMSCRIPTEN_KEEPALIVE int tilegrab_choose_sound_member(int cdg) {
  if (!member_exists(cdg)) {
    return kNoMember;
  }
  const Result<std::optional<std::size_t>> chosen =
      choose_sound_member(members, members[static_cast<std::size_t>(cdg)]);
  if (!chosen) {
    remember_failure(chosen.error());
    return kMemberFailure;
  }
  return *chosen ? static_cast<int>(**chosen) : kNoMember;
}

// The index of the sound of the song named by member `song_name` among the names listed, as files
// beside it in its folder: the first of sounds_of_song(), the rule both programs follow, or
// kNoMember where none of the names is a sound of the song's.
EMSCRIPTEN_KEEPALIVE int tilegrab_sound_of_song(int song_name) {
  if (!member_exists(song_name)) {
    return kNoMember;
  }
  std::vector<std::string> names;
  names.reserve(members.size());
  for (const ZipMember& listed : members) {
    names.push_back(listed.name);
  }
  const std::vector<SoundCandidate> candidates =
      sounds_of_song(names[static_cast<std::size_t>(song_name)], names);
  return candidates.empty() ? kNoMember : static_cast<int>(candidates.front().index);
}

// Whether member `index` can be unpacked, as a sound (kind 1) or a .cdg file (any other), by a
// reader that unpacks its method or not (`method_supported`): 1 when it can, 0 when not, and
// tilegrab_message() then says why, after the member's name.
EMSCRIPTEN_KEEPALIVE int tilegrab_check_member(int index, int kind, int method_supported) {
  if (!member_exists(index)) {
    return 0;
  }
  const ZipMember& member = members[static_cast<std::size_t>(index)];
  const UnpackLimit limit = kind == kSoundMemberKind
                                ? UnpackLimit{kSoundMemberLimit, "a sound file"}
                                : UnpackLimit{kCdgMemberLimit, "a .cdg file"};
  const Status readable = check_member_readable(member, limit, method_supported != 0);
  if (!readable) {
    return remember_failure(readable.error(), "member " + quoted_path(member.name) + ": ");
  }
  return 1;
}

}  // extern "C"

}  // namespace tilegrab
