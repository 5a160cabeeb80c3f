// program_name.hpp - the program's name, which every line it writes starts with
#pragma once

#include <string_view>

namespace tilegrab {

// tilegrab-video's name: its songs' runs are given it as theirs, and its lines start with it.
inline constexpr char kVideoProgram[] = "tilegrab-video";
inline constexpr std::string_view kVideoLinePrefix = "tilegrab-video: ";

}  // namespace tilegrab
