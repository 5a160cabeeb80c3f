// case_fold.hpp - names compared without regard to case, as Windows compares file names
#pragma once

#include <string>
#include <string_view>

namespace tilegrab {

// `text` with every character in its simple case folding (ICU's u_foldCase: "Ä" and "ä" both
// become "ä", "ß" stays itself), so that two names equal when folded differ only in case, as
// NTFS and FAT take names. Text that is not well-formed UTF-8 folds only A-Z, byte for byte.
std::string fold_case(std::string_view text);

}  // namespace tilegrab
