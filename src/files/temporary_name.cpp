// temporary_name.cpp - the hidden name of a file written beside its final one, and whose it is
#include "files/temporary_name.hpp"

#include <unistd.h>

#include <charconv>

#include "files/process_start.hpp"

namespace tilegrab {
namespace {

constexpr std::string_view kHiddenPrefix = ".";
constexpr std::string_view kOwnerMark = ".tilegrab-";
constexpr char kFieldSeparator = '-';
// Three numbers of 64 bits at most, with their separators.
constexpr std::size_t kLongestDecoration = 3 * 20 + 2;

// Where UTF-8 text may be cut so that it keeps at most `length` bytes and no character is split.
std::size_t cut_at_character(std::string_view text, std::size_t length) {
  constexpr unsigned char kContinuationMask = 0xC0;
  constexpr unsigned char kContinuation = 0x80;
  if (length >= text.size()) {
    return text.size();
  }
  while (length > 0 &&
         (static_cast<unsigned char>(text[length]) & kContinuationMask) == kContinuation) {
    --length;
  }
  return length;
}

void append_number(std::string& text, std::uint64_t number) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Reads the decimal number at the start of `text` up to `separator` (or the end, for '\0'), and
// moves `text` past both. Leading zeros are refused, so that one owner has one spelling.
bool take_number(std::string_view& text, char separator, std::uint64_t& number) {
  const std::size_t end = separator == '\0' ? text.size() : text.find(separator);
  if (end == 0 || end == std::string_view::npos || (end > 1 && text[0] == '0')) {
    return false;
  }
  const auto [stop, error] = std::from_chars(text.data(), text.data() + end, number);
  if (error != std::errc() || stop != text.data() + end) {
    return false;
  }
  text.remove_prefix(separator == '\0' ? end : end + 1);
  return true;
}

}  // namespace

const TemporaryOwner& this_process() {
  static const TemporaryOwner owner = [] {
    const pid_t process = ::getpid();
    return TemporaryOwner{static_cast<std::uint64_t>(process),
                          process_start_time(process).value_or(0)};
  }();
  return owner;
}

std::string temporary_name(std::string_view final_name, const TemporaryOwner& owner,
                           std::uint64_t count, std::size_t name_max) {
  std::string decoration(kOwnerMark);
  decoration.reserve(kOwnerMark.size() + kLongestDecoration);
  append_number(decoration, owner.process);
  decoration += kFieldSeparator;
  append_number(decoration, owner.start);
  decoration += kFieldSeparator;
  append_number(decoration, count);

  const std::size_t fixed = kHiddenPrefix.size() + decoration.size();
  const std::size_t room = name_max > fixed ? name_max - fixed : 0;
  std::string name(kHiddenPrefix);
  name += final_name.substr(0, cut_at_character(final_name, room));
  name += decoration;
  return name;
}

std::optional<TemporaryOwner> temporary_owner(std::string_view name) {
  if (!name.starts_with(kHiddenPrefix)) {
    return std::nullopt;
  }
  const std::size_t mark = name.rfind(kOwnerMark);
  if (mark == std::string_view::npos || mark < kHiddenPrefix.size()) {
    return std::nullopt;
  }
  std::string_view fields = name.substr(mark + kOwnerMark.size());
  TemporaryOwner owner;
  std::uint64_t count = 0;
  if (!take_number(fields, kFieldSeparator, owner.process) ||
      !take_number(fields, kFieldSeparator, owner.start) || !take_number(fields, '\0', count)) {
    return std::nullopt;
  }
  return owner;
}

PathParts split_final_path(std::string_view final_path) {
  const std::size_t slash = final_path.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  return PathParts{final_path.substr(0, name_start), final_path.substr(name_start)};
}

}  // namespace tilegrab
