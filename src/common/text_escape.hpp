// text_escape.hpp - UTF-8 validation and the quoted forms of text in messages
#pragma once

#include <string>
#include <string_view>

namespace tilegrab {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Which characters a quoted form escapes beyond the common set: a backslash before '"' and '\',
// \0 \t \n \r for those four, \u{hex} (lowercase, no leading zeros) for the other control
// characters, and \xNN for each byte that is not part of valid UTF-8.
struct QuoteRules {
  bool escape_single_quote = false;
  // Also \u{hex} for every other character that is not printable, and for every character that
  // extends a grapheme (combining marks and the like), so that nothing hides or reorders text.
  bool escape_unprintable = false;
};

// `text` between double quotes, escaped by `rules`. Everything else stands as it is.
std::string quote_text(std::string_view text, QuoteRules rules);

// The same, appended to `quoted`.
void append_quoted_text(std::string& quoted, std::string_view text, QuoteRules rules);

// `text` as a JSON string, quotes included, appended to `json`: '"' and '\\' after a backslash,
// \b \f \n \r \t for those, \u00XX for the other characters below U+0020, every other
// character of valid UTF-8 as it is. JSON holds Unicode text only, and paths are raw bytes, so
// each byte that is not part of valid UTF-8 becomes the lone surrogate \uDCXX (XX its value),
// the rule that Python calls "surrogateescape": the bytes come back exactly with
// `text.encode("utf-8", "surrogateescape")`, and no valid text is written that way.
void append_json_string(std::string& json, std::string_view text);

// The quoted form of an argument in a failure message: the common set only.
inline std::string quote_for_message(std::string_view text) {
  return quote_text(text, {});
}

}  // namespace tilegrab
