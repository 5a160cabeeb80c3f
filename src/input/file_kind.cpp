// file_kind.cpp - what a file is by its first bytes, where they say so plainly
#include "input/file_kind.hpp"

#include <array>
#include <optional>

#include "decoder/pack.hpp"

namespace tilegrab {
namespace {

using namespace std::string_view_literals;

// One run of bytes that a kind has at a fixed place.
struct Mark {
  std::size_t offset = 0;
  std::string_view bytes;
};

// A kind known by one or two marks, all of which must be there.
struct Signature {
  FileKind kind;
  Mark first;
  Mark second;
};

// The more specific signatures of a family (RIFF's WAVE) come before the family's own.
constexpr std::array kSignatures{
    Signature{FileKind::zip, {0, "PK\x03\x04"sv}, {}},
    Signature{FileKind::zip, {0, "PK\x05\x06"sv}, {}},  // an archive of no file
    Signature{FileKind::zip, {0, "PK\x07\x08"sv}, {}},  // the mark of a split archive
    Signature{FileKind::mp3, {0, "ID3"sv}, {}},         // an ID3v2 tag comes first
    Signature{FileKind::wav, {0, "RIFF"sv}, {8, "WAVE"sv}},
    Signature{FileKind::wav, {0, "RF64"sv}, {8, "WAVE"sv}},
    Signature{FileKind::avi, {0, "RIFF"sv}, {8, "AVI "sv}},
    Signature{FileKind::riff, {0, "RIFF"sv}, {}},
    Signature{FileKind::aiff, {0, "FORM"sv}, {8, "AIFF"sv}},
    Signature{FileKind::aiff, {0, "FORM"sv}, {8, "AIFC"sv}},
    Signature{FileKind::ogg, {0, "OggS\0"sv}, {}},
    Signature{FileKind::flac, {0, "fLaC"sv}, {}},
    Signature{FileKind::mp4, {4, "ftyp"sv}, {}},  // the first box of ISO base media files
    Signature{FileKind::matroska, {0, "\x1A\x45\xDF\xA3"sv}, {}},
    Signature{FileKind::asf, {0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv}, {}},
    Signature{FileKind::midi, {0, "MThd\0\0\0\x06"sv}, {}},
    Signature{FileKind::png, {0, "\x89PNG\r\n\x1A\n"sv}, {}},
    Signature{FileKind::jpeg, {0, "\xFF\xD8\xFF"sv}, {}},
    Signature{FileKind::gif, {0, "GIF87a"sv}, {}},
    Signature{FileKind::gif, {0, "GIF89a"sv}, {}},
    Signature{FileKind::pdf, {0, "%PDF-"sv}, {}},
    Signature{FileKind::gzip, {0, "\x1F\x8B\x08"sv}, {}},
    Signature{FileKind::seven_zip, {0, "7z\xBC\xAF\x27\x1C"sv}, {}},
    Signature{FileKind::rar, {0, "Rar!\x1A\x07"sv}, {}},
};

bool has_mark(std::span<const std::uint8_t> content, const Mark& mark) {
  if (mark.offset > content.size() || mark.bytes.size() > content.size() - mark.offset) {
    return false;
  }
  for (std::size_t i = 0; i < mark.bytes.size(); ++i) {
    if (content[mark.offset + i] != static_cast<std::uint8_t>(mark.bytes[i])) {
      return false;
    }
  }
  return true;
}

// MPEG audio frame headers (MP3 and its layers I and II): 11 bits of sync, then the version,
// the layer, the bit rate and the sampling rate, which give the frame's length.
constexpr std::size_t kFrameHeaderBytes = 4;
constexpr std::uint8_t kSyncByte = 0xFF;
constexpr std::uint8_t kMpegSyncMask = 0xE0;  // the sync's last three bits, in the second byte
constexpr std::uint8_t kAdtsSyncMask = 0xF0;  // ADTS (AAC) has a 12-bit sync

enum MpegVersion : std::uint8_t {
  kVersion25 = 0,
  kVersionReserved = 1,
  kVersion2 = 2,
  kVersion1 = 3
};
enum MpegLayer : std::uint8_t { kLayerReserved = 0, kLayer3 = 1, kLayer2 = 2, kLayer1 = 3 };

// Bit rates in kbit/s by index; index 0 (free format) and 15 (forbidden) give no length.
using BitRates = std::array<std::uint16_t, 15>;
constexpr BitRates kVersion1Layer1{0,   32,  64,  96,  128, 160, 192, 224,
                                   256, 288, 320, 352, 384, 416, 448};
constexpr BitRates kVersion1Layer2{0,   32,  48,  56,  64,  80,  96, 112,
                                   128, 160, 192, 224, 256, 320, 384};
constexpr BitRates kVersion1Layer3{0,   32,  40,  48,  56,  64,  80, 96,
                                   112, 128, 160, 192, 224, 256, 320};
constexpr BitRates kVersion2Layer1{0,   32,  48,  56,  64,  80,  96, 112,
                                   128, 144, 160, 176, 192, 224, 256};
constexpr BitRates kVersion2Layers23{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::array<std::uint32_t, 3> kVersion1SampleRates{44100, 48000, 32000};
constexpr std::uint32_t kBitsPerKilobit = 1000;
// A frame's bytes are its samples / 8 x bit rate / sampling rate; layer I counts 4-byte slots.
constexpr std::size_t kLayer1Slots = 12;  // 384 samples / 32
constexpr std::size_t kLayer1SlotBytes = 4;
constexpr std::size_t kLongFrameFactor = 144;  // 1152 samples / 8
constexpr std::size_t kShortFrameFactor = 72;  // 576 samples / 8 (layer III of MPEG-2 and 2.5)

struct MpegFrame {
  std::uint8_t version;
  std::uint8_t layer;
  std::uint8_t rate_index;
  std::size_t length;  // header included
};

// The frame whose header starts at `offset`, if there is a valid one.
std::optional<MpegFrame> mpeg_frame_at(std::span<const std::uint8_t> content, std::size_t offset) {
  if (offset > content.size() || content.size() - offset < kFrameHeaderBytes) {
    return std::nullopt;
  }
  const auto header = content.subspan(offset, kFrameHeaderBytes);
  if (header[0] != kSyncByte || (header[1] & kMpegSyncMask) != kMpegSyncMask) {
    return std::nullopt;
  }
  const auto version = static_cast<std::uint8_t>((header[1] >> 3) & 0x3);
  const auto layer = static_cast<std::uint8_t>((header[1] >> 1) & 0x3);
  const auto bit_rate_index = static_cast<std::uint8_t>(header[2] >> 4);
  const auto rate_index = static_cast<std::uint8_t>((header[2] >> 2) & 0x3);
  const auto padding = static_cast<std::size_t>((header[2] >> 1) & 0x1);
  if (version == kVersionReserved || layer == kLayerReserved || bit_rate_index == 0 ||
      bit_rate_index >= kVersion1Layer1.size() || rate_index >= kVersion1SampleRates.size()) {
    return std::nullopt;
  }
  const bool first_version = version == kVersion1;
  const BitRates& rates = first_version ? (layer == kLayer1   ? kVersion1Layer1
                                           : layer == kLayer2 ? kVersion1Layer2
                                                              : kVersion1Layer3)
                                        : (layer == kLayer1 ? kVersion2Layer1 : kVersion2Layers23);
  // MPEG-2 halves the sampling rates of MPEG-1, MPEG-2.5 quarters them.
  const std::uint32_t divisor = first_version ? 1 : version == kVersion2 ? 2 : 4;
  const std::size_t sample_rate = kVersion1SampleRates[rate_index] / divisor;
  const std::size_t bit_rate = std::size_t{rates[bit_rate_index]} * kBitsPerKilobit;
  std::size_t length = 0;
  if (layer == kLayer1) {
    length = (kLayer1Slots * bit_rate / sample_rate + padding) * kLayer1SlotBytes;
  } else if (layer == kLayer3 && !first_version) {
    length = kShortFrameFactor * bit_rate / sample_rate + padding;
  } else {
    length = kLongFrameFactor * bit_rate / sample_rate + padding;
  }
  return MpegFrame{version, layer, rate_index, length};
}

// Two MPEG audio frames of one stream, one after the other, from the first byte.
bool starts_with_mpeg_frames(std::span<const std::uint8_t> content) {
  const std::optional<MpegFrame> first = mpeg_frame_at(content, 0);
  if (!first) {
    return false;
  }
  const std::optional<MpegFrame> second = mpeg_frame_at(content, first->length);
  return second && second->version == first->version && second->layer == first->layer &&
         second->rate_index == first->rate_index;
}

// ADTS frames of AAC: a 12-bit sync, layer 0, and the frame's length in 13 bits of bytes 3 to 5.
constexpr std::size_t kAdtsHeaderBytes = 7;
constexpr std::uint8_t kAdtsSampleRateCount = 13;

std::optional<std::size_t> adts_frame_length_at(std::span<const std::uint8_t> content,
                                                std::size_t offset) {
  if (offset > content.size() || content.size() - offset < kAdtsHeaderBytes) {
    return std::nullopt;
  }
  const auto header = content.subspan(offset, kAdtsHeaderBytes);
  if (header[0] != kSyncByte || (header[1] & kAdtsSyncMask) != kAdtsSyncMask ||
      (header[1] & 0x06) != 0 || ((header[2] >> 2) & 0xF) >= kAdtsSampleRateCount) {
    return std::nullopt;
  }
  const std::size_t length = (std::size_t{header[3] & 0x3U} << 11) | (std::size_t{header[4]} << 3) |
                             (std::size_t{header[5]} >> 5);
  if (length < kAdtsHeaderBytes) {
    return std::nullopt;
  }
  return length;
}

bool starts_with_adts_frames(std::span<const std::uint8_t> content) {
  const std::optional<std::size_t> first = adts_frame_length_at(content, 0);
  return first && adts_frame_length_at(content, *first);
}

// Nine packs in ten: a rip with a few damaged packs still reads as one.
constexpr std::size_t kPackShareTenths = 9;
constexpr std::size_t kTenths = 10;

}  // namespace

FileKind file_kind_of(std::span<const std::uint8_t> content) {
  for (const Signature& signature : kSignatures) {
    if (has_mark(content, signature.first) &&
        (signature.second.bytes.empty() || has_mark(content, signature.second))) {
      return signature.kind;
    }
  }
  if (starts_with_mpeg_frames(content)) {
    return FileKind::mp3;
  }
  if (starts_with_adts_frames(content)) {
    return FileKind::aac;
  }
  return FileKind::unknown;
}

std::string_view file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::unknown:
      return "";
    case FileKind::zip:
      return "a zip archive";
    case FileKind::mp3:
      return "an MP3 file";
    case FileKind::aac:
      return "an AAC file";
    case FileKind::wav:
      return "a WAV file";
    case FileKind::aiff:
      return "an AIFF file";
    case FileKind::ogg:
      return "an Ogg file";
    case FileKind::flac:
      return "a FLAC file";
    case FileKind::mp4:
      return "an MP4 or M4A file";
    case FileKind::matroska:
      return "a Matroska or WebM file";
    case FileKind::asf:
      return "a Windows Media file";
    case FileKind::avi:
      return "an AVI file";
    case FileKind::riff:
      return "a RIFF file";
    case FileKind::midi:
      return "a MIDI file";
    case FileKind::png:
      return "a PNG image";
    case FileKind::jpeg:
      return "a JPEG image";
    case FileKind::gif:
      return "a GIF image";
    case FileKind::pdf:
      return "a PDF document";
    case FileKind::gzip:
      return "a gzip file";
    case FileKind::seven_zip:
      return "a 7z archive";
    case FileKind::rar:
      return "a RAR archive";
  }
  return "";
}

bool holds_sound(FileKind kind) {
  switch (kind) {
    case FileKind::mp3:
    case FileKind::aac:
    case FileKind::wav:
    case FileKind::aiff:
    case FileKind::ogg:
    case FileKind::flac:
    case FileKind::mp4:
    case FileKind::matroska:
    case FileKind::asf:
    case FileKind::avi:
      return true;
    default:
      return false;
  }
}

bool reads_as_packs(std::span<const std::uint8_t> start) {
  const std::size_t count = pack_count(start);
  std::size_t subcode = 0;
  bool graphics = false;
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint8_t command = pack_at(start, index).command();
    const bool draws = command == kGraphicsCommand || command == kExtendedGraphicsCommand;
    graphics = graphics || draws;
    subcode += draws || command == 0 ? 1 : 0;
  }
  return graphics && subcode * kTenths >= count * kPackShareTenths;
}

}  // namespace tilegrab
