// text_escape.cpp - UTF-8 validation and the quoted form of text in messages
#include "common/text_escape.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

namespace tilegrab {

bool is_valid_utf8(std::string_view bytes) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    return false;  // No argument or file name is anywhere near this long.
  }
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

std::string quote_for_message(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::string quoted = "\"";
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 code_point;
    U8_NEXT(bytes, offset, length, code_point);
    switch (code_point) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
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
        if (code_point >= 0 && u_charType(code_point) == U_CONTROL_CHAR) {
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(code_point));
          quoted += escape;
        } else {
          quoted.append(text.substr(static_cast<std::size_t>(start),
                                    static_cast<std::size_t>(offset - start)));
        }
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace tilegrab
