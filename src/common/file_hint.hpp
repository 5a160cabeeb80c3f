// file_hint.hpp - the closing line of a failure report, which names the file the failure concerns
//
// In the log of a whole library, "read cdg file: No such file or directory" alone does not say
// which song it was. The hint line does, with the path quoted as the held-frame lines quote it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/failure.hpp"

namespace tilegrab {

// `failure` with the hint `input: "<path>"`, for the pack file being read.
Failure naming_input(Failure failure, std::string_view path);

// `failure` with the hint `output: "<path>"`, for a file being created or written.
Failure naming_output(Failure failure, std::string_view path);

// `failure` with the hint `audio: "<path>"`, for the sound file that tilegrab-video reads.
Failure naming_audio(Failure failure, std::string_view path);

// Whether the hint for an input of no whole number of packets says how to pad it.
enum class Padding : std::uint8_t {
  advised,  // a .cdg cut short, which empty packs make whole
  unsaid,   // a file that does not read as packs: padded, it would be no song either
};

// `failure` with the hint for an input that ends `excess` bytes past its last whole packet of
// `packet_bytes`, and with Padding::advised what makes such a file whole.
Failure naming_input_with_excess(Failure failure, std::string_view path, std::size_t excess,
                                 std::size_t packet_bytes, Padding padding);

// `failure` with the hint for an input that is plainly a file of another kind, `kind` with its
// article: `input: "song.mp3" looks like an MP3 file, not CD+G graphics`, or for a `member` of
// the zip at `path`, `input: "song.zip", member "Song.cdg" looks like ...`. Such a file is never
// told how to be padded.
Failure naming_input_of_kind(Failure failure, std::string_view path, std::string_view kind,
                             std::optional<std::string_view> member = std::nullopt);

// `failure` with the hint `input: "<path>", member "<member>"`, for a member of the zip archive
// at `path`.
Failure naming_member(Failure failure, std::string_view path, std::string_view member);

// The same hint, with how many bytes the member has past its last whole packet. A member is not
// told how to be padded: that would be done to the archive.
Failure naming_member_with_excess(Failure failure, std::string_view path, std::string_view member,
                                  std::size_t excess, std::size_t packet_bytes);

// `failure` with the hint `audio: "<path>", member "<member>"`, for the sound that tilegrab-video
// reads from a member of the zip archive at `path`.
Failure naming_audio_member(Failure failure, std::string_view path, std::string_view member);

}  // namespace tilegrab
