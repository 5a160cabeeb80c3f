// song_check.cpp - whether a file the page was given is a CD+G song, and if not, what it is
#include "web/song_check.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tilegrab {
namespace {

constexpr StepName kCheckStep = "open song";

// One subcode packet is four packs of 24 bytes; a file must hold whole packets.
constexpr std::size_t kPacketBytes = 96;

// What to do with a file of another format instead.
enum class Kind : std::uint8_t { Sound, Archive, Other };

// A format a file is given as by mistake, known by one or two runs of bytes at fixed places near
// its start.
struct Signature {
  struct Part {
    std::size_t offset;
    std::string_view bytes;
  };
  Part first;
  Part second;  // empty when one part tells
  std::string_view name;
  Kind kind;
};

// The first that matches names the file, so WAV comes before other RIFF files.
constexpr std::array kSignatures{
    Signature{{0, "PK\x03\x04"}, {}, "a zip archive", Kind::Archive},
    Signature{{0, "PK\x05\x06"}, {}, "an empty zip archive", Kind::Other},
    Signature{{0, "ID3"}, {}, "an MP3 file", Kind::Sound},
    Signature{{0, "RIFF"}, {8, "WAVE"}, "a WAV file", Kind::Sound},
    Signature{{0, "RIFF"}, {}, "a RIFF file (such as AVI)", Kind::Other},
    Signature{{0, "OggS"}, {}, "an Ogg file", Kind::Sound},
    Signature{{0, "fLaC"}, {}, "a FLAC file", Kind::Sound},
    Signature{{4, "ftyp"}, {}, "an MP4 file", Kind::Sound},
};

bool has_part(std::span<const std::uint8_t> bytes, Signature::Part part) {
  return bytes.size() >= part.offset + part.bytes.size() &&
         std::equal(part.bytes.begin(), part.bytes.end(), bytes.begin() + part.offset,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// An MPEG audio frame header with no tag before it: eleven sync bits, then layer III.
bool starts_with_mp3_frame(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t kSyncFirst = 0xFF;
  constexpr std::uint8_t kSyncAndLayerMask = 0xE6;
  constexpr std::uint8_t kSyncAndLayer3 = 0xE2;
  return bytes.size() >= 2 && bytes[0] == kSyncFirst &&
         (bytes[1] & kSyncAndLayerMask) == kSyncAndLayer3;
}

Failure other_format(std::string_view name, Kind kind,
                     SourceLocation where = SourceLocation::current()) {
  std::string text = "the file is ";
  text += name;
  text += ", not a CD+G file";
  switch (kind) {
    case Kind::Sound:
      text += ": give it as the song's sound, with its .cdg file";
      break;
    case Kind::Archive:
      text += ": take the .cdg file out of it";
      break;
    case Kind::Other:
      break;
  }
  return Failure(kCheckStep, std::move(text), where);
}

// Fails where the file plainly is another format.
Status check_format(std::span<const std::uint8_t> bytes) {
  for (const Signature& signature : kSignatures) {
    if (has_part(bytes, signature.first) && has_part(bytes, signature.second)) {
      return failed(other_format(signature.name, signature.kind));
    }
  }
  if (starts_with_mp3_frame(bytes)) {
    return failed(other_format("an MP3 file", Kind::Sound));
  }
  return {};
}

}  // namespace

Status check_song_bytes(std::span<const std::uint8_t> bytes) {
  TRY(check_format(bytes));
  if (bytes.empty()) {
    return failed(Failure(kCheckStep, "the file is empty: it holds no CD+G packs"));
  }
  if (const std::size_t excess = bytes.size() % kPacketBytes; excess != 0) {
    return failed(
        Failure(kCheckStep, "the file is not CD+G: its length, " + std::to_string(bytes.size()) +
                                " bytes, is not a whole number of 96-byte packets (" +
                                std::to_string(excess) + " bytes past the last whole one)"));
  }
  return {};
}

}  // namespace tilegrab
