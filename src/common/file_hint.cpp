// file_hint.cpp - the closing line of a failure report, which names the file the failure concerns
#include "common/file_hint.hpp"

#include <new>
#include <string>
#include <utility>

#include "common/quoted_path.hpp"

namespace tilegrab {
namespace {

// `failure` with the hint "<role>: <quoted path><more>". A hint that cannot be made for want of
// memory is left out: the report still goes out, one line shorter.
Failure with_file_hint(Failure failure, std::string_view role, std::string_view path,
                       std::string_view more = {}) {
  try {
    std::string hint(role);
    hint += ": ";
    append_quoted_path(hint, path);
    hint += more;
    return std::move(failure).with_hint(std::move(hint));
  } catch (const std::bad_alloc&) {
    return failure;
  }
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
                                 std::size_t packet_bytes) {
  try {
    // `truncate -s %N` rounds the size up to a multiple of N with zero bytes: empty packs.
    const std::string more = " has " + std::to_string(excess) + " bytes past its last whole " +
                             std::to_string(packet_bytes) + "-byte packet; truncate -s %" +
                             std::to_string(packet_bytes) +
                             " FILE pads it with empty packs, which draw nothing";
    return with_file_hint(std::move(failure), "input", path, more);
  } catch (const std::bad_alloc&) {
    return failure;
  }
}

}  // namespace tilegrab
