// quoted_path.hpp - a path between double quotes, readable whatever bytes it holds
#pragma once

#include <string>
#include <string_view>

namespace tilegrab {

// `path` between double quotes. A backslash goes before '\', '"' and '\''; NUL, tab, line feed
// and carriage return become \0 \t \n \r; every other character that is not printable, and every
// character that extends a grapheme (combining marks and the like), becomes \u{hex} with
// lowercase digits and no leading zeros. Bytes that are not part of valid UTF-8 become \xNN. All
// other characters stand as they are.
std::string quoted_path(std::string_view path);

}  // namespace tilegrab
