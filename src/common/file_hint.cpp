// file_hint.cpp - the closing line of a failure report, which names the file the failure concerns
#include "common/file_hint.hpp"

#include <new>
#include <string>
#include <utility>

#include "common/quoted_path.hpp"

namespace tilegrab {
namespace {

// `failure` with the hint "<role>: <quoted path>[, member <quoted member>]<more>". A hint that
// cannot be made for want of memory is left out: the report still goes out, one line shorter.
Failure with_file_hint(Failure failure, std::string_view role, std::string_view path,
                       std::string_view more = {}, std::optional<std::string_view> member = {}) {
  try {
    std::string hint(role);
    hint += ": ";
    append_quoted_path(hint, path);
    if (member) {
      hint += ", member ";
      append_quoted_path(hint, *member);
    }
    hint += more;
    return std::move(failure).with_hint(std::move(hint));
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

std::string excess_text(std::size_t excess, std::size_t packet_bytes) {
  return " has " + std::to_string(excess) + " bytes past its last whole " +
         std::to_string(packet_bytes) + "-byte packet";
}

}  // namespace

Failure naming_input(Failure failure, std::string_view path) {
  return with_file_hint(std::move(failure), "input", path);
}

Failure naming_output(Failure failure, std::string_view path) {
  return with_file_hint(std::move(failure), "output", path);
}

Failure naming_audio(Failure failure, std::string_view path) {
  return with_file_hint(std::move(failure), "audio", path);
}

Failure naming_input_with_excess(Failure failure, std::string_view path, std::size_t excess,
                                 std::size_t packet_bytes, Padding padding) {
  try {
    std::string more = excess_text(excess, packet_bytes);
    if (padding == Padding::advised) {
      // `truncate -s %N` rounds the size up to a multiple of N with zero bytes: empty packs.
      more += "; truncate -s %" + std::to_string(packet_bytes) +
              " FILE pads it with empty packs, which draw nothing";
    } else {
      more += ", and its bytes do not read as CD+G packs";
    }
    return with_file_hint(std::move(failure), "input", path, more);
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

Failure naming_input_of_kind(Failure failure, std::string_view path, std::string_view kind,
                             std::optional<std::string_view> member) {
  try {
    const std::string more = " looks like " + std::string(kind) + ", not CD+G graphics";
    return with_file_hint(std::move(failure), "input", path, more, member);
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

Failure naming_member(Failure failure, std::string_view path, std::string_view member) {
  return with_file_hint(std::move(failure), "input", path, {}, member);
}

Failure naming_member_with_excess(Failure failure, std::string_view path, std::string_view member,
                                  std::size_t excess, std::size_t packet_bytes) {
  try {
    return with_file_hint(std::move(failure), "input", path, excess_text(excess, packet_bytes),
                          member);
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

Failure naming_audio_member(Failure failure, std::string_view path, std::string_view member) {
  return with_file_hint(std::move(failure), "audio", path, {}, member);
}

}  // namespace tilegrab
