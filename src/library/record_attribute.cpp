// record_attribute.cpp - a copy of a video's record in an extended attribute of the video file
//
// The attribute is the record's line, a line feed, and the video's size, modification time and
// inode as decimal numbers between spaces.
#include "library/record_attribute.hpp"

#include <sys/xattr.h>

#include <array>

#include "library/record_tag.hpp"

namespace tilegrab {
namespace {

// The video's own stamp; its change time is not in it, since writing the attribute changes it.
std::string video_stamp_text(const struct stat& video) {
  const FileStamp stamp = stamp_of(video);
  return std::to_string(stamp.bytes) + " " + std::to_string(stamp.modified_ns) + " " +
         std::to_string(stamp.inode);
}

std::string attribute_text(const VideoRecord& record, const struct stat& video) {
  return record_text(record) + "\n" + video_stamp_text(video);
}

}  // namespace

bool write_record_attribute(int descriptor, const VideoRecord& record) {
  struct stat video {};
  if (::fstat(descriptor, &video) != 0) {
    return false;
  }
  const std::string text = attribute_text(record, video);
  return ::fsetxattr(descriptor, kRecordAttribute, text.data(), text.size(), 0) == 0;
}

bool write_record_attribute(const std::string& path, const struct stat& video,
                            const VideoRecord& record) {
  const std::string text = attribute_text(record, video);
  return ::setxattr(path.c_str(), kRecordAttribute, text.data(), text.size(), 0) == 0;
}

std::optional<VideoRecord> read_record_attribute(const std::string& path,
                                                 const struct stat& video) {
  std::array<char, kLargestRecordTag> text{};
  const ssize_t length = ::getxattr(path.c_str(), kRecordAttribute, text.data(), text.size());
  if (length <= 0) {
    return std::nullopt;
  }
  const std::string_view value(text.data(), static_cast<std::size_t>(length));
  const std::size_t line_end = value.find('\n');
  if (line_end == std::string_view::npos || value.substr(line_end + 1) != video_stamp_text(video)) {
    return std::nullopt;
  }
  return read_record_text(value.substr(0, line_end));
}

}  // namespace tilegrab
