// exports.cpp - what the WebAssembly module gives the page: a song's bytes in, its mode, and the
// screen after any number of packs as RGBA
//
// The page writes a file into the room tilegrab_song_room() makes, opens it, and then, at each
// animation frame, asks for the screen after the packs the sound has reached. Only plain numbers
// and pointers into the module's memory cross; the page keeps no state of the decoder.
#include <emscripten/emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "render/frame_image.hpp"
#include "web/seekable_song.hpp"
#include "web/song_check.hpp"

namespace tilegrab {
namespace {

constexpr std::size_t kRgbaBytesPerPixel = 4;
constexpr std::size_t kRgbaFrameBytes = kFrameWidth * kFrameHeight * kRgbaBytesPerPixel;
constexpr std::uint8_t kOpaque = 255;

// The page's number for mode cdeg; any other is cdg.
constexpr int kCdegMode = 1;

// One song at a time: its bytes, its decoded form, and the last failure's text.
std::vector<std::uint8_t> song_bytes;
std::optional<SeekableSong> song;
std::string last_message;
std::array<std::uint8_t, kRgbaFrameBytes> rgba_frame{};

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

}  // namespace

// C names, which the page calls the functions by. They stay in the namespace for the names above.
extern "C" {

// Room for a file of `bytes` bytes, which the page then fills; the song open before is closed.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tilegrab_song_room(std::uint32_t bytes) {
  song.reset();
  song_bytes.assign(bytes, 0);
  return song_bytes.data();
}

// Checks the file in the room and decodes it whole in `mode` (0 cdg, 1 cdeg): 1 when it is a
// song, 0 when it is not, and tilegrab_message() then says why.
EMSCRIPTEN_KEEPALIVE int tilegrab_open_song(int mode) {
  song.reset();
  const Status opened = open_song(decode_mode(mode));
  if (!opened) {
    last_message = std::string(opened.error().description());
    return 0;
  }
  return 1;
}

// The reason the last file was not opened, as UTF-8 ending in a zero byte.
EMSCRIPTEN_KEEPALIVE const char* tilegrab_message() {
  return last_message.c_str();
}

// Decodes the open song again in `mode` (0 cdg, 1 cdeg).
EMSCRIPTEN_KEEPALIVE void tilegrab_set_mode(int mode) {
  if (song && song->mode() != decode_mode(mode)) {
    song.emplace(song_bytes, decode_mode(mode));
  }
}

// The open song's packs; 0 when none is open.
EMSCRIPTEN_KEEPALIVE std::uint32_t tilegrab_pack_count() {
  return song ? static_cast<std::uint32_t>(song->pack_count()) : 0;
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

}  // extern "C"

}  // namespace tilegrab
