// text_escape.hpp - UTF-8 validation and the quoted form of text in messages
#pragma once

#include <string>
#include <string_view>

namespace tilegrab {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `text` (valid UTF-8) between double quotes, for a message line: a backslash goes before '"' and
// '\', NUL, tab, line feed and carriage return become \0 \t \n \r, and every other control
// character becomes \u{hex}. Everything else stands as it is.
std::string quote_for_message(std::string_view text);

}  // namespace tilegrab
