// unnamed_files.hpp - the files without a name that running processes are writing in a folder
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tilegrab::testing {

// The sizes of the files made without a name (O_TMPFILE) in `folder` that some process holds
// open now, as /proc shows its descriptors ("/folder/#1234 (deleted)"): an output being written
// that has no name yet. Empty while there is none.
std::vector<std::uintmax_t> unnamed_files_in(const std::string& folder);

}  // namespace tilegrab::testing
