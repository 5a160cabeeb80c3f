// record_tag.cpp - the tag that holds a video's record, read from its container's own structure
#include "library/record_tag.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/scoped_descriptor.hpp"

namespace tilegrab {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Every walk through a container stops after this many boxes or elements, whatever they say.
constexpr int kMostSteps = 4096;
// The Tags element of a Matroska file holds the record and a few durations: far below this.
constexpr std::uint64_t kLargestTags = std::uint64_t{1} << 20;

// The video being read, its first bytes held from one read: the boxes or elements on the way to
// the tag mostly lie there, so that most videos cost one read.
class HeldFile {
 public:
  HeldFile(int descriptor, std::uint64_t size)
      : descriptor_(descriptor), head_(std::min<std::uint64_t>(size, kHeldBytes)) {
    if (!read_from_file(0, head_)) {
      head_.clear();
    }
  }

  // Reads `buffer.size()` bytes at `offset` into `buffer`; none where fewer are there.
  std::optional<Bytes> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    if (offset <= head_.size() && buffer.size() <= head_.size() - offset) {
      std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), buffer.size(),
                  buffer.begin());
      return Bytes(buffer);
    }
    if (!read_from_file(offset, buffer)) {
      return std::nullopt;
    }
    return Bytes(buffer);
  }

 private:
  static constexpr std::uint64_t kHeldBytes = 64 * 1024;

  bool read_from_file(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t got = ::pread(descriptor_, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

  int descriptor_;
  std::vector<std::uint8_t> head_;
};

std::uint64_t big_endian(Bytes bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) {
    value = value << 8 | byte;
  }
  return value;
}

// ISO base media (MP4, QuickTime): boxes of a 32-bit size, a four-letter type, and a 64-bit
// size after it where the first is 1; a size of 0 runs to the end of what holds the box.
namespace iso {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kLargeHeader = 16;
constexpr std::uint64_t kLargeSizeMark = 1;
constexpr std::uint64_t kToTheEnd = 0;
// A full box (MP4's meta) has a version and flags before its content.
constexpr std::uint64_t kFullBoxHead = 4;
// An ilst item's data box has a type and a locale before its value.
constexpr std::uint64_t kDataHead = 8;
// A QuickTime text item: the text's length and its language, then the text.
constexpr std::uint64_t kTextHead = 4;

struct Box {
  std::uint64_t content = 0;  // where its content starts
  std::uint64_t end = 0;
  std::array<char, 4> type_bytes{};
};

std::optional<Box> box_at(const HeldFile& file, std::uint64_t offset, std::uint64_t limit) {
  std::array<std::uint8_t, kLargeHeader> buffer{};
  if (limit - offset < kHeader) {
    return std::nullopt;
  }
  const std::size_t wanted = limit - offset >= kLargeHeader ? kLargeHeader : kHeader;
  const auto bytes = file.read_at(offset, std::span(buffer).first(wanted));
  if (!bytes) {
    return std::nullopt;
  }
  Box box;
  std::uint64_t size = big_endian(bytes->first(4));
  std::uint64_t header = kHeader;
  if (size == kLargeSizeMark) {
    if (wanted < kLargeHeader) {
      return std::nullopt;
    }
    size = big_endian(bytes->subspan(kHeader, kLargeHeader - kHeader));
    header = kLargeHeader;
  } else if (size == kToTheEnd) {
    size = limit - offset;
  }
  if (size < header || size > limit - offset) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < box.type_bytes.size(); ++i) {
    box.type_bytes[i] = static_cast<char>((*bytes)[4 + i]);
  }
  box.content = offset + header;
  box.end = offset + size;
  return box;
}

// The first box of type `type` among those from `start` to `end`.
std::optional<Box> child(const HeldFile& file, std::uint64_t start, std::uint64_t end,
                         std::string_view type) {
  std::uint64_t offset = start;
  for (int step = 0; step < kMostSteps && offset < end; ++step) {
    const std::optional<Box> box = box_at(file, offset, end);
    if (!box) {
      return std::nullopt;
    }
    if (std::string_view(box->type_bytes.data(), box->type_bytes.size()) == type) {
      return box;
    }
    offset = box->end;
  }
  return std::nullopt;
}

std::optional<std::string> text_at(const HeldFile& file, std::uint64_t start, std::uint64_t end) {
  if (end < start || end - start > kLargestRecordTag) {
    return std::nullopt;
  }
  std::string text(end - start, '\0');
  if (!file.read_at(start, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) {
    return std::nullopt;
  }
  return text;
}

// MP4: moov/udta/meta/ilst/desc/data, the value after the data box's type and locale.
std::optional<std::string> mp4_item(const HeldFile& file, const Box& udta) {
  const auto meta = child(file, udta.content, udta.end, "meta");
  if (!meta || meta->end - meta->content < kFullBoxHead) {
    return std::nullopt;
  }
  const auto ilst = child(file, meta->content + kFullBoxHead, meta->end, "ilst");
  const auto item = ilst ? child(file, ilst->content, ilst->end, "desc") : std::nullopt;
  const auto data = item ? child(file, item->content, item->end, "data") : std::nullopt;
  if (!data || data->end - data->content < kDataHead) {
    return std::nullopt;
  }
  return text_at(file, data->content + kDataHead, data->end);
}

// QuickTime: moov/udta/\xa9key, a text of the length it states.
std::optional<std::string> quicktime_item(const HeldFile& file, const Box& udta) {
  const auto item = child(file, udta.content, udta.end, "\xa9key");
  std::array<std::uint8_t, kTextHead> head{};
  if (!item || item->end - item->content < kTextHead || !file.read_at(item->content, head)) {
    return std::nullopt;
  }
  const std::uint64_t length = big_endian(std::span(head).first(2));
  if (length > item->end - item->content - kTextHead) {
    return std::nullopt;
  }
  return text_at(file, item->content + kTextHead, item->content + kTextHead + length);
}

std::optional<std::string> record_tag(const HeldFile& file, std::uint64_t file_size) {
  const auto first = box_at(file, 0, file_size);
  if (!first || std::string_view(first->type_bytes.data(), 4) != "ftyp") {
    return std::nullopt;
  }
  const auto moov = child(file, 0, file_size, "moov");
  const auto udta = moov ? child(file, moov->content, moov->end, "udta") : std::nullopt;
  if (!udta) {
    return std::nullopt;
  }
  if (auto item = mp4_item(file, *udta)) {
    return item;
  }
  return quicktime_item(file, *udta);
}

}  // namespace iso

// Matroska (and WebM): EBML elements, each an ID and a size, both of a variable length that the
// leading zero bits of their first byte give. The tags are found among the segment's top-level
// elements, before its first cluster, as FFmpeg writes them, or where its seek head says.
namespace ebml {

constexpr std::uint32_t kHeaderId = 0x1A45DFA3;
constexpr std::uint32_t kSegmentId = 0x18538067;
constexpr std::uint32_t kSeekHeadId = 0x114D9B74;
constexpr std::uint32_t kSeekId = 0x4DBB;
constexpr std::uint32_t kSeekIdId = 0x53AB;
constexpr std::uint32_t kSeekPositionId = 0x53AC;
constexpr std::uint32_t kClusterId = 0x1F43B675;
constexpr std::uint32_t kTagsId = 0x1254C367;
constexpr std::uint32_t kTagId = 0x7373;
constexpr std::uint32_t kTargetsId = 0x63C0;
constexpr std::uint32_t kSimpleTagId = 0x67C8;
constexpr std::uint32_t kTagNameId = 0x45A3;
constexpr std::uint32_t kTagStringId = 0x4487;
// A Targets element that names a track, an edition, a chapter or an attachment: a tag of that
// alone, not of the whole file.
constexpr std::array<std::uint32_t, 4> kTargetUidIds{0x63C5, 0x63C9, 0x63C4, 0x63C6};
constexpr std::string_view kRecordName = "DESCRIPTION";

constexpr std::size_t kLongestId = 4;
constexpr std::size_t kLongestSize = 8;
constexpr std::uint8_t kFirstBit = 0x80;

struct Element {
  std::uint32_t id = 0;
  std::uint64_t content = 0;          // where its content starts, from the start of what was read
  std::optional<std::uint64_t> size;  // none for an element of unknown size
};

// A variable-length number at the front of `bytes`, at most `longest` bytes: its value (with its
// marker bit where `keep_marker`) and its length; none where it is not one.
std::optional<std::pair<std::uint64_t, std::size_t>> vint(Bytes bytes, std::size_t longest,
                                                          bool keep_marker) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  std::size_t length = 1;
  for (std::uint8_t mark = kFirstBit; (bytes[0] & mark) == 0; mark >>= 1) {
    if (++length > longest) {
      return std::nullopt;
    }
  }
  if (bytes.size() < length) {
    return std::nullopt;
  }
  std::uint64_t value = big_endian(bytes.first(length));
  if (!keep_marker) {
    value &= (std::uint64_t{1} << (7 * length)) - 1;
  }
  return std::pair{value, length};
}

// The element whose header starts `bytes`, which lie at `offset`.
std::optional<Element> element_of(Bytes bytes, std::uint64_t offset) {
  const auto id = vint(bytes, kLongestId, true);
  const auto size = id ? vint(bytes.subspan(id->second), kLongestSize, false) : std::nullopt;
  if (!size) {
    return std::nullopt;
  }
  Element element;
  element.id = static_cast<std::uint32_t>(id->first);
  element.content = offset + id->second + size->second;
  const std::uint64_t unknown = (std::uint64_t{1} << (7 * size->second)) - 1;
  if (size->first != unknown) {
    element.size = size->first;
  }
  return element;
}

std::optional<Element> element_at(const HeldFile& file, std::uint64_t offset, std::uint64_t limit) {
  std::array<std::uint8_t, kLongestId + kLongestSize> buffer{};
  const std::size_t wanted = std::min<std::uint64_t>(buffer.size(), limit - offset);
  const auto bytes = file.read_at(offset, std::span(buffer).first(wanted));
  auto element = bytes ? element_of(*bytes, offset) : std::nullopt;
  if (!element || element->content > limit ||
      (element->size && *element->size > limit - element->content)) {
    return std::nullopt;
  }
  return element;
}

// The elements of `bytes` (the content of one element, in memory), each with its content.
std::vector<std::pair<std::uint32_t, Bytes>> children(Bytes bytes) {
  std::vector<std::pair<std::uint32_t, Bytes>> found;
  for (std::uint64_t offset = 0; offset < bytes.size() && found.size() < kMostSteps;) {
    const auto element = element_of(bytes.subspan(offset), offset);
    if (!element || !element->size || *element->size > bytes.size() - element->content) {
      break;
    }
    found.emplace_back(element->id, bytes.subspan(element->content, *element->size));
    offset = element->content + *element->size;
  }
  return found;
}

std::string_view as_text(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The DESCRIPTION of the whole file among the Tags element's content.
std::optional<std::string> description_of(Bytes tags) {
  for (const auto& [tag_id, tag] : children(tags)) {
    if (tag_id != kTagId) {
      continue;
    }
    const auto parts = children(tag);
    bool of_whole_file = true;
    for (const auto& [part_id, part] : parts) {
      if (part_id == kTargetsId) {
        for (const auto& [target_id, target] : children(part)) {
          of_whole_file = of_whole_file && std::find(kTargetUidIds.begin(), kTargetUidIds.end(),
                                                     target_id) == kTargetUidIds.end();
        }
      }
    }
    for (const auto& [part_id, part] : parts) {
      if (part_id != kSimpleTagId || !of_whole_file) {
        continue;
      }
      std::optional<std::string_view> name;
      std::optional<std::string_view> value;
      for (const auto& [field_id, field] : children(part)) {
        if (field_id == kTagNameId) {
          name = as_text(field);
        } else if (field_id == kTagStringId) {
          value = as_text(field);
        }
      }
      if (name == kRecordName && value && value->size() <= kLargestRecordTag) {
        return std::string(*value);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> tags_at(const HeldFile& file, std::uint64_t offset,
                                   std::uint64_t limit) {
  const auto tags = element_at(file, offset, limit);
  if (!tags || tags->id != kTagsId || !tags->size || *tags->size > kLargestTags) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> content(*tags->size);
  if (!file.read_at(tags->content, content)) {
    return std::nullopt;
  }
  return description_of(content);
}

// Where the seek head (read whole, it is small) says the tags are, from the segment's start.
std::optional<std::uint64_t> tags_position(const HeldFile& file, const Element& seek_head) {
  if (!seek_head.size || *seek_head.size > kLargestTags) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> content(*seek_head.size);
  if (!file.read_at(seek_head.content, content)) {
    return std::nullopt;
  }
  for (const auto& [seek_id, seek] : children(content)) {
    std::optional<std::uint64_t> id;
    std::optional<std::uint64_t> position;
    for (const auto& [field_id, field] : children(seek)) {
      if (field_id == kSeekIdId && field.size() <= kLongestId) {
        id = big_endian(field);
      } else if (field_id == kSeekPositionId && field.size() <= kLongestSize) {
        position = big_endian(field);
      }
    }
    if (seek_id == kSeekId && id == kTagsId && position) {
      return position;
    }
  }
  return std::nullopt;
}

std::optional<std::string> record_tag(const HeldFile& file, std::uint64_t file_size) {
  const auto header = element_at(file, 0, file_size);
  if (!header || header->id != kHeaderId || !header->size) {
    return std::nullopt;
  }
  const auto segment = element_at(file, header->content + *header->size, file_size);
  if (!segment || segment->id != kSegmentId) {
    return std::nullopt;
  }
  const std::uint64_t end = segment->size ? segment->content + *segment->size : file_size;
  std::optional<std::uint64_t> sought;
  std::uint64_t offset = segment->content;
  for (int step = 0; step < kMostSteps && offset < end; ++step) {
    const auto element = element_at(file, offset, end);
    if (!element || !element->size || element->id == kClusterId) {
      break;
    }
    if (element->id == kTagsId) {
      return tags_at(file, offset, end);
    }
    if (element->id == kSeekHeadId && !sought) {
      sought = tags_position(file, *element);
    }
    offset = element->content + *element->size;
  }
  if (sought && *sought < end - segment->content) {
    return tags_at(file, segment->content + *sought, end);
  }
  return std::nullopt;
}

}  // namespace ebml

}  // namespace

std::optional<std::string> read_record_tag(const std::string& path) {
  const ScopedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const HeldFile held(file.get(), size);
  if (auto tag = iso::record_tag(held, size)) {
    return tag;
  }
  return ebml::record_tag(held, size);
}

}  // namespace tilegrab
