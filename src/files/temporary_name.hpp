// temporary_name.hpp - the hidden name of a file written beside its final one, and whose it is
//
// A file that cannot be written without a name is written under a temporary one in the folder of
// its final name and renamed over it once whole: "." + the final name + ".tilegrab-" + the
// writer's process id + "-" + that process's start time + "-" + a count of the process's names,
// such as ".song.mp4.tilegrab-4242-918273-0". The hidden name keeps a listing to finished files;
// the process id says whose the file is, and the start time tells that process from a later one
// given the same id. So a later run can tell the file of a run that died (killed, ended by the
// out-of-memory killer, a power cut) from one still being written (stale_temporaries.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tilegrab {

// The process a temporary file belongs to.
struct TemporaryOwner {
  std::uint64_t process = 0;  // its process id
  std::uint64_t start = 0;    // its start time (process_start.hpp), 0 where /proc cannot say

  bool operator==(const TemporaryOwner&) const = default;
};

// This process, read once.
const TemporaryOwner& this_process();

// The temporary name numbered `count` for `final_name` (one path component) of `owner`, with
// final_name cut short (at a character's start, in UTF-8) so that the whole is at most
// `name_max` bytes. Any name a folder takes thus has a temporary name there.
std::string temporary_name(std::string_view final_name, const TemporaryOwner& owner,
                           std::uint64_t count, std::size_t name_max);

// The owner that `name` (one path component) gives, when it is a temporary name of the form
// above; none for any other name.
std::optional<TemporaryOwner> temporary_owner(std::string_view name);

// Where `final_path` (raw bytes) splits: everything up to and including its last '/', and the
// name after it.
struct PathParts {
  std::string_view folder;  // "" for a name in the current folder
  std::string_view name;
};
PathParts split_final_path(std::string_view final_path);

}  // namespace tilegrab
