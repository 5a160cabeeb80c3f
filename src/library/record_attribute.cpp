// record_attribute.cpp - a copy of a video's record in an extended attribute of the video file
//
// The attribute is the record's line, a line feed, and the stamps as decimal numbers between
// spaces: the song's modification time, change time and inode, the sound's (zeros for none),
// and the video's size, modification time and inode.
#include "library/record_attribute.hpp"

#include <sys/xattr.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "library/record_tag.hpp"

namespace tilegrab {
namespace {

// The song's three, the sound's three and the video's three.
constexpr std::size_t kStampNumbers = 9;

// The stamps' line. The video's change time is not in it, since writing the attribute changes it.
std::string stamps_text(const VideoRecord& record, const struct stat& video) {
  const FileStamp& song = record.song.stamp;
  const FileStamp sound =
      record.sound == RecordedSound::file ? record.sound_file.stamp : FileStamp{};
  const FileStamp own = stamp_of(video);
  std::string text;
  for (const std::int64_t number :
       {song.modified_ns, song.changed_ns, static_cast<std::int64_t>(song.inode), sound.modified_ns,
        sound.changed_ns, static_cast<std::int64_t>(sound.inode),
        static_cast<std::int64_t>(own.bytes), own.modified_ns,
        static_cast<std::int64_t>(own.inode)}) {
    text += text.empty() ? "" : " ";
    text += std::to_string(number);
  }
  return text;
}

std::string attribute_text(const VideoRecord& record, const struct stat& video) {
  return record_text(record) + "\n" + stamps_text(record, video);
}

// The numbers of a stamps' line.
std::optional<std::array<std::int64_t, kStampNumbers>> stamp_numbers(std::string_view text) {
  std::array<std::int64_t, kStampNumbers> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0 && !text.starts_with(' ')) {
      return std::nullopt;
    }
    text.remove_prefix(i > 0 ? 1 : 0);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), numbers[i]);
    if (error != std::errc() || end == text.data()) {
      return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  if (!text.empty()) {
    return std::nullopt;
  }
  return numbers;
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
  std::optional<VideoRecord> record = line_end == std::string_view::npos
                                          ? std::nullopt
                                          : read_record_text(value.substr(0, line_end));
  const auto numbers = record ? stamp_numbers(value.substr(line_end + 1)) : std::nullopt;
  const FileStamp own = stamp_of(video);
  if (!numbers || (*numbers)[6] != static_cast<std::int64_t>(own.bytes) ||
      (*numbers)[7] != own.modified_ns || (*numbers)[8] != static_cast<std::int64_t>(own.inode)) {
    return std::nullopt;
  }
  const auto stamp = [&](FileFacts& facts, std::size_t first) {
    facts.stamp.modified_ns = (*numbers)[first];
    facts.stamp.changed_ns = (*numbers)[first + 1];
    facts.stamp.inode = static_cast<std::uint64_t>((*numbers)[first + 2]);
  };
  stamp(record->song, 0);
  if (record->sound == RecordedSound::file) {
    stamp(record->sound_file, 3);
  }
  return record;
}

}  // namespace tilegrab
