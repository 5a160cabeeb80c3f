// record_tag.hpp - the tag that holds a video's record, read from its container's own structure
//
// A rerun of a library of 20,000 songs reads 20,000 records, and must take seconds. Opening each
// video with libavformat would parse its whole index of samples; this reads only the headers of
// the boxes or elements on the way to the tag, a few small reads a video, and links nothing of
// FFmpeg's.
#pragma once

#include <optional>
#include <string>

namespace tilegrab {

// The most a record's tag may hold; a longer one is no record of ours, and is not read.
inline constexpr std::size_t kLargestRecordTag = 16 * 1024;

// The text of the tag that holds the record (video_record.hpp) in the video at `path`: in an MP4
// file (ISO base media: "ftyp" first), the "desc" item of moov/udta/meta/ilst, or in a QuickTime
// one the "\xa9key" item of moov/udta; in a Matroska or WebM file, the DESCRIPTION of the
// segment's tags. None where the file cannot be read, is none of these, holds no such tag, or
// its structure does not hold together.
std::optional<std::string> read_record_tag(const std::string& path);

}  // namespace tilegrab
