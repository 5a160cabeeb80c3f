// file_kind.hpp - what a file is by its first bytes, where they say so plainly
//
// A .cdg file has no signature: its first pack may hold anything. Many other files do, and a
// song given by mistake is usually one of them (the MP3 of an MP3+G pair, a zip of the pair, a
// picture). Each kind here is recognised only by bytes that a CD+G stream does not start with in
// practice, and a frame sync only where a second frame follows the first where the first says it
// ends, so a kind is never guessed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tilegrab {

enum class FileKind : std::uint8_t {
  unknown,  // nothing plain: possibly CD+G
  zip,
  mp3,
  aac,
  wav,
  aiff,
  ogg,
  flac,
  mp4,
  matroska,
  asf,
  avi,
  riff,
  midi,
  png,
  jpeg,
  gif,
  pdf,
  gzip,
  seven_zip,
  rar,
};

// The kind that the start of `content` shows; FileKind::unknown when it shows none. Reads at most
// the first few kilobytes.
FileKind file_kind_of(std::span<const std::uint8_t> content);

// The kind with its article, as a sentence names it: "an MP3 file", "a zip archive", "a PNG
// image". Empty for FileKind::unknown.
std::string_view file_kind_name(FileKind kind);

// Whether files of `kind` are sound, or media whose sound tilegrab-video can take with --audio.
bool holds_sound(FileKind kind);

// Whether `start`, the start of a file, reads as a rip's packs: of its whole packs, nine in ten
// or more carry in byte 0's six graphics bits no command or a graphics one (0, 9 for CD+G or 10
// for CD+EG), and one at least a graphics one. Every pack of every rip of the corpus does; random
// bytes do in 3 packs of 64, and a file of no whole pack or of nothing but empty packs does not.
// Only a file that reads as packs is a rip cut short, which empty packs make whole.
bool reads_as_packs(std::span<const std::uint8_t> start);

}  // namespace tilegrab
