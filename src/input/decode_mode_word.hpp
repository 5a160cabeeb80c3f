// decode_mode_word.hpp - the decode mode a command line names by its word, "cdg" or "cdeg"
#pragma once

#include <string_view>

#include "common/result.hpp"
#include "common/source_location.hpp"
#include "decoder/decode_mode.hpp"

namespace tilegrab {

// The mode `word` names, exactly as written (no other case, no abbreviation). Fails with
// `unknown mode "CDG", expected "cdg" or "cdeg"`, the word quoted as failure messages quote
// arguments; the report names the place of the call.
Result<DecodeMode> read_decode_mode(std::string_view word,
                                    SourceLocation where = SourceLocation::current());

}  // namespace tilegrab
