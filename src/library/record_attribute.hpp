// record_attribute.hpp - a copy of a video's record in an extended attribute of the video file
//
// Reading the record from the container takes an open and a few reads a video; an attribute
// takes one call. The attribute also holds the video's own stamp, so that it is believed only of
// the very file it was written to (a video rewritten in place keeps its attributes), and a folder
// run that has found a song unchanged by its digest, its stamp changed (a chmod, a new hard
// link), writes the new stamp there, so that the next run need not read the song again. Where a
// file system keeps no such attributes (FAT, most network shares), the container's record alone
// is read: nothing is lost but the speed.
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
