// quoted_path.hpp - a path between double quotes, readable whatever bytes it holds
#pragma once

#include <string>
#include <string_view>

#include "common/text_escape.hpp"

namespace tilegrab {

// `path` between double quotes, as messages and failure hints show it. A backslash goes before
// '\\' and '"' (an apostrophe stands as it is, so that a name pasted into a shell between double
// quotes is found); NUL, tab, line feed and carriage return become \0 \t \n \r;
// every other character that is not printable, and every character that extends a grapheme, becomes
// \u{hex}; bytes that are not part of valid UTF-8 become \xNN. All other characters stand as
// they are.
inline constexpr QuoteRules kPathQuoteRules{.escape_unprintable = true};

// The held-frame lines keep the form that scripts reading them have always parsed, in which an
// apostrophe takes a backslash too.
inline constexpr QuoteRules kHeldFrameLineQuoteRules{.escape_single_quote = true,
                                                     .escape_unprintable = true};

inline std::string quoted_path(std::string_view path) {
  return quote_text(path, kPathQuoteRules);
}

// The same, appended to `line`.
inline void append_quoted_path(std::string& line, std::string_view path) {
  append_quoted_text(line, path, kPathQuoteRules);
}

}  // namespace tilegrab
