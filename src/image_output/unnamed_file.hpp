// unnamed_file.hpp - a new file written whole before it gets its name, in one step
//
// A file made with O_TMPFILE in a folder has no name while it is written: nobody sees it, and
// nothing is left of it if the run ends first. Once whole it is linked to its name, which must
// be free: so a new file costs one step of the folder, as creating it under its name would, and
// still never shows a part. Where the name is taken, or the file system makes no file without a
// name, the caller writes the file under a temporary name and renames it (output_file.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tilegrab {

enum class UnnamedOutcome : std::uint8_t {
  placed,        // the file is under its name, whole
  name_taken,    // a file (or anything) has that name already
  not_written,   // it could not be made, written or linked here; nothing is left of it
  not_possible,  // the file system makes no file without a name
};

// One object writes the new files of a run in turn, keeping its memory from file to file.
class UnnamedFiles {
 public:
  // Writes `bytes` as a new file named `final_path` (raw bytes, as given), with the permissions a
  // new file gets. Never replaces anything: the name must be free when the file is linked to it.
  UnnamedOutcome write_new(std::string_view final_path, std::span<const std::uint8_t> bytes);

 private:
  std::string folder_;
  std::string final_path_;
};

}  // namespace tilegrab
