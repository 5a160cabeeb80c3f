// text_escape.cpp - UTF-8 validation and the quoted forms of text in messages
#include "common/text_escape.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <cstdio>

namespace tilegrab {
namespace {

constexpr UChar32 kSpace = 0x20;

// Which characters are shown as they are. Not printable: controls (Cc), format characters (Cf,
// such as the zero-width joiner and the bidirectional marks, which would reorder or hide text),
// surrogates (Cs), private use (Co), unassigned code points (Cn), the line and paragraph
// separators (Zl, Zp), and every space separator (Zs) except U+0020 itself, so that a no-break or
// ideographic space cannot pass for an ordinary one. Letters, marks that do not extend a
// grapheme, numbers, punctuation and symbols of every script are printable.
bool is_printable(UChar32 code_point) {
  switch (u_charType(code_point)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return code_point == kSpace;
    default:
      return true;
  }
}

bool needs_code_point_escape(UChar32 code_point, const QuoteRules& rules) {
  if (u_charType(code_point) == U_CONTROL_CHAR) {
    return true;
  }
  return rules.escape_unprintable &&
         (!is_printable(code_point) || u_hasBinaryProperty(code_point, UCHAR_GRAPHEME_EXTEND));
}

void append_code_point_escape(std::string& quoted, UChar32 code_point) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(code_point));
  quoted += escape;
}

void append_byte_escape(std::string& quoted, std::uint8_t byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(byte));
  quoted += escape;
}

// The lone surrogate a byte that is not part of valid UTF-8 becomes in JSON: U+DC00 plus its value.
constexpr unsigned kRawByteSurrogate = 0xDC00;

void append_json_escape(std::string& json, unsigned code_unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04X", code_unit);
  json += escape;
}

// Walks `text` as UTF-8: each character goes to `on_character` with its code point and its
// bytes, each byte of a sequence that is not UTF-8 to `on_stray_byte`. Arguments and paths are
// far below 2 GiB, so the length fits ICU's 32-bit offsets.
template <typename OnCharacter, typename OnStrayByte>
void for_each_character(std::string_view text, OnCharacter on_character,
                        OnStrayByte on_stray_byte) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 code_point;
    U8_NEXT(bytes, offset, length, code_point);
    if (code_point < 0) {
      for (std::int32_t index = start; index < offset; ++index) {
        on_stray_byte(bytes[index]);
      }
    } else {
      on_character(code_point, text.substr(static_cast<std::size_t>(start),
                                           static_cast<std::size_t>(offset - start)));
    }
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    return false;  // No argument or file name is anywhere near this long.
  }
  const auto* text = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 code_point;
    U8_NEXT(text, offset, length, code_point);
    if (code_point < 0) {
      return false;
    }
  }
  return true;
}

void append_quoted_text(std::string& quoted, std::string_view text, QuoteRules rules) {
  quoted += '"';
  const auto on_character = [&](UChar32 code_point, std::string_view character) {
    switch (code_point) {
      case '\'':
        if (!rules.escape_single_quote) {
          quoted += '\'';
          break;
        }
        [[fallthrough]];
      case '\\':
      case '"':
        quoted += '\\';
        quoted += static_cast<char>(code_point);
        break;
      case '\0':
        quoted += "\\0";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        if (needs_code_point_escape(code_point, rules)) {
          append_code_point_escape(quoted, code_point);
        } else {
          quoted += character;
        }
    }
  };
  for_each_character(text, on_character,
                     [&](std::uint8_t byte) { append_byte_escape(quoted, byte); });
  quoted += '"';
}

void append_json_string(std::string& json, std::string_view text) {
  json += '"';
  const auto on_character = [&](UChar32 code_point, std::string_view character) {
    switch (code_point) {
      case '"':
      case '\\':
        json += '\\';
        json += static_cast<char>(code_point);
        break;
      case '\b':
        json += "\\b";
        break;
      case '\f':
        json += "\\f";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (code_point < kSpace) {
          append_json_escape(json, static_cast<unsigned>(code_point));
        } else {
          json += character;
        }
    }
  };
  for_each_character(text, on_character, [&](std::uint8_t byte) {
    append_json_escape(json, kRawByteSurrogate + byte);
  });
  json += '"';
}

std::string quote_text(std::string_view text, QuoteRules rules) {
  std::string quoted;
  append_quoted_text(quoted, text, rules);
  return quoted;
}

}  // namespace tilegrab
