// library_fixture.hpp - libraries of small songs for the folder-run tests, and what they leave
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tilegrab::testing {

// `seconds` of screens that change colour every second.
std::vector<std::uint8_t> song_of(int seconds);

void make_folder(const std::string& path);

// Every file below `folder`, as paths below it, sorted; hidden ones included, links as files.
std::vector<std::string> files_below(const std::string& folder, const std::string& below = "");

std::string file_text(const std::string& path);

timespec modified(const std::string& path);

// Sets the modification time of `path` to `time` (and its access time with it).
void set_modified(const std::string& path, timespec time);

}  // namespace tilegrab::testing
