// record_attribute.hpp - a video's record, with the stamps of its files, in an extended attribute
//
// The container's record holds the song's and the sound's digests; this copy holds their stamps
// too (the times and inodes the video's bytes must not depend on), so that a rerun that finds
// them unchanged reads neither file, and it takes one call where the container takes an open and
// a read. It holds the video's own stamp as well, so that it is believed only of the very file it
// was written to (a video rewritten in place keeps its attributes). A folder run that has found a
// song unchanged by its digest under a new stamp (a chmod, a new hard link, a copy) writes the
// new stamp here, so that the next run need not read the song again. Where a file system keeps
// no such attributes (FAT, some network shares), the container's record is read and the songs
// and sounds are read for their digests on every run: nothing is lost but the speed.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "library/video_record.hpp"

namespace tilegrab {

// The attribute's name: in the user namespace, which any owner of a file may set.
inline constexpr char kRecordAttribute[] = "user.tilegrab.record";

// Writes `record`, with the stamp of the video open as `descriptor` once it is whole, to that
// file's attribute. Gives whether it could: a file system without such attributes, or a full
// one, leaves the video without it, and nothing fails.
bool write_record_attribute(int descriptor, const VideoRecord& record);

// The same for the video at `path`, whose status is `video`.
bool write_record_attribute(const std::string& path, const struct stat& video,
                            const VideoRecord& record);

// The record in the attribute of the video at `path`, whose status is `video`; none where there
// is none, or it was written of the file at another stamp.
std::optional<VideoRecord> read_record_attribute(const std::string& path, const struct stat& video);

}  // namespace tilegrab
