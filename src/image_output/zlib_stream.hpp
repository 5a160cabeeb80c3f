// zlib_stream.hpp - one zlib stream at the PNG deflate level, compressed with ISA-L's igzip
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/status.hpp"

namespace tilegrab {

// Appends to `out` the complete zlib stream (header, deflate data at kDeflateLevel, Adler-32) of
// `input`. Returns igzip's failure as a description.
Status append_zlib_stream(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

// The text for one of igzip's compression return codes.
std::string igzip_error_text(int code);

}  // namespace tilegrab
