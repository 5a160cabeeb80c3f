// song_check.cpp - whether a file the page was given is a CD+G song, and if not, what it is
#include "web/song_check.hpp"

#include <cstddef>
#include <string>

#include "input/file_kind.hpp"
#include "input/pack_file.hpp"

namespace tilegrab {
namespace {

constexpr StepName kCheckStep = "open song";

// A file of another kind is refused as tilegrab-video refuses it, with what to do instead: a
// sound goes beside its song, a zip holds the song.
Status check_kind(std::span<const std::uint8_t> bytes) {
  const FileKind kind = file_kind_of(bytes);
  if (kind == FileKind::unknown) {
    return {};
  }
  std::string text = "the file looks like ";
  text += file_kind_name(kind);
  text += ", not CD+G graphics";
  if (holds_sound(kind)) {
    text += ": give it as the song's sound, with its .cdg file";
  } else if (kind == FileKind::zip) {
    text += ": take the .cdg file out of it";
  }
  return failed(Failure(kCheckStep, std::move(text)));
}

}  // namespace

Status check_song_bytes(std::span<const std::uint8_t> bytes) {
  TRY(check_kind(bytes));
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
