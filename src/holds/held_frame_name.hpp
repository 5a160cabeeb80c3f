// held_frame_name.hpp - the file names of held frames, made from out_base
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tilegrab {

// The failure messages for an out_base that cannot name files.
inline constexpr StepName kBaseNotAFileName = "base file name should be a file name";
inline constexpr StepName kBaseNotValidUtf8 = "base file name should be valid utf";

// out_base taken apart once: every held frame's path is `directory`, the file name stem and a
// suffix. Paths are raw bytes; only `stem` is known to be UTF-8.
struct OutputBase {
  std::string directory;  // empty, or ready to be followed by a file name (ends in '/')
  std::string stem;       // the last component of out_base
};

// Splits `out_base` into its directory part and its last component. Separators at the end are
// ignored, and so are "." components other than one that starts the path. Fails with
// kBaseNotAFileName when there is no last component or it is ".", ".." or a root, then with
// kBaseNotValidUtf8 when the last component is not UTF-8. Nothing else is normalised: "sub/.."
// stays in the directory part as it is.
Result<OutputBase> split_out_base(std::string_view out_base);

// The path of the frame held from pack `hold_start`: the stem, "_", the hold start with at least
// seven digits, ".png", after the directory part.
std::string held_frame_path(const OutputBase& base, std::uint64_t hold_start);

// The same into `path`, whose memory is kept from frame to frame.
void write_held_frame_path(const OutputBase& base, std::uint64_t hold_start, std::string& path);

}  // namespace tilegrab
