// file_hint.hpp - the closing line of a failure report, which names the file the failure concerns
//
// In the log of a whole library, "read cdg file: No such file or directory" alone does not say
// which song it was. The hint line does, with the path quoted as the held-frame lines quote it.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/failure.hpp"

namespace tilegrab {

// `failure` with the hint `input: "<path>"`, for the pack file being read.
Failure naming_input(Failure failure, std::string_view path);

// `failure` with the hint `output: "<path>"`, for a file being created or written.
Failure naming_output(Failure failure, std::string_view path);

// `failure` with the hint `audio: "<path>"`, for the sound file that tilegrab-video reads.
Failure naming_audio(Failure failure, std::string_view path);

// `failure` with the hint for an input that ends `excess` bytes past its last whole packet of
// `packet_bytes`, and what makes such a file whole.
Failure naming_input_with_excess(Failure failure, std::string_view path, std::size_t excess,
                                 std::size_t packet_bytes);

}  // namespace tilegrab
