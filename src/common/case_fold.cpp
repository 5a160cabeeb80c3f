// case_fold.cpp - names compared without regard to case, as Windows compares file names
#include "common/case_fold.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "common/text_escape.hpp"

namespace tilegrab {
namespace {

std::string fold_ascii(std::string_view text) {
  std::string folded(text);
  for (char& character : folded) {
    if (character >= 'A' && character <= 'Z') {
      character = static_cast<char>(character - 'A' + 'a');
    }
  }
  return folded;
}

}  // namespace

std::string fold_case(std::string_view text) {
  if (!is_valid_utf8(text)) {
    return fold_ascii(text);
  }
  std::string folded;
  folded.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 code_point = 0;
    U8_NEXT(bytes, offset, length, code_point);
    // Simple folding maps one character to one, as a file system's table of upper cases does.
    const UChar32 folded_point = u_foldCase(code_point, U_FOLD_CASE_DEFAULT);
    // A folded character of well-formed text is a character too, so it always encodes.
    std::uint8_t encoded[U8_MAX_LENGTH];
    std::int32_t encoded_length = 0;
    U8_APPEND_UNSAFE(encoded, encoded_length, folded_point);
    folded.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encoded_length));
  }
  return folded;
}

}  // namespace tilegrab
