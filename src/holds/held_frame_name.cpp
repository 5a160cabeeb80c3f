// held_frame_name.cpp - the file names of held frames, made from out_base
#include "holds/held_frame_name.hpp"

#include <cstdio>
#include <optional>

#include "common/text_escape.hpp"

namespace tilegrab {
namespace {

constexpr char kSeparator = '/';
constexpr std::string_view kCurrentFolder = ".";
constexpr std::string_view kParentFolder = "..";
constexpr int kHoldStartDigits = 7;
constexpr std::string_view kImageExtension = ".png";

// One component of a path as a byte range. A root and a leading "." count as components; empty
// components and other "." components do not.
struct Component {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool is_name = false;  // an ordinary name: not the root, ".", or ".."
};

struct LastTwo {
  std::optional<Component> last;
  std::optional<Component> before_last;
};

void push(LastTwo& components, const Component& component) {
  components.before_last = components.last;
  components.last = component;
}

// The last two components of `path`, which is all the naming needs.
LastTwo last_two_components(std::string_view path) {
  LastTwo components;
  std::size_t position = 0;
  if (!path.empty() && path.front() == kSeparator) {
    push(components, Component{0, 1, false});
    position = 1;
  } else if (path.substr(0, path.find(kSeparator)) == kCurrentFolder) {
    push(components, Component{0, 1, false});
    position = 1;
  }
  while (position < path.size()) {
    std::size_t end = path.find(kSeparator, position);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view text = path.substr(position, end - position);
    if (!text.empty() && text != kCurrentFolder) {
      push(components, Component{position, end, text != kParentFolder});
    }
    position = end + 1;
  }
  return components;
}

}  // namespace

Result<OutputBase> split_out_base(std::string_view out_base) {
  const LastTwo components = last_two_components(out_base);
  if (!components.last || !components.last->is_name) {
    return failed(Failure(kBaseNotAFileName));
  }
  const Component& last = *components.last;
  const std::string_view stem = out_base.substr(last.begin, last.end - last.begin);
  if (!is_valid_utf8(stem)) {
    return failed(Failure(kBaseNotValidUtf8));
  }
  OutputBase base;
  base.stem = std::string(stem);
  // The directory part runs to the end of the component before the last, which drops the
  // separators and "." components between the two.
  if (components.before_last) {
    base.directory = std::string(out_base.substr(0, components.before_last->end));
    if (base.directory.back() != kSeparator) {
      base.directory.push_back(kSeparator);
    }
  }
  return base;
}

void write_held_frame_path(const OutputBase& base, std::uint64_t hold_start, std::string& path) {
  char digits[24];  // 20 digits at most for 64 bits
  std::snprintf(digits, sizeof digits, "%0*llu", kHoldStartDigits,
                static_cast<unsigned long long>(hold_start));
  path = base.directory;
  path += base.stem;
  path += '_';
  path += digits;
  path += kImageExtension;
}

std::string held_frame_path(const OutputBase& base, std::uint64_t hold_start) {
  std::string path;
  write_held_frame_path(base, hold_start, path);
  return path;
}

}  // namespace tilegrab
