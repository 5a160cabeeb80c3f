// output_name.hpp - what the name of an output leads to, and so how its file is written
//
// The rules, the same for every output of both programs:
//   - nothing under the name: a new file;
//   - a regular file: replaced whole by a new one;
//   - a symbolic link (a chain too): followed, as a write through it would be. Its target is
//     replaced whole, or made where the link leads nowhere, and the link stays;
//   - a FIFO, a device, or anything else that takes no new file: written in place;
//   - a folder, or a link to one: a failure.
// A file that is one of the run's inputs, under any name, is refused before anything is written.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

#include "common/file_identity.hpp"
#include "common/result.hpp"

namespace tilegrab {

enum class OutputKind : std::uint8_t {
  new_file,       // nothing there: a new file at `path`
  replaced_file,  // the regular file at `path`, replaced whole
  in_place,       // written as it is, opened through the name as given
};

struct OutputName {
  OutputKind kind = OutputKind::new_file;
  // Where the file goes: past every symbolic link for a new or a replaced file; the name as
  // given for one written in place.
  std::string path;
  struct stat existing {};  // the file replaced (replaced_file only)
};

// The step named by every failure to look at, make or open an output.
inline constexpr StepName kCreateOutputStep = "create output file";
// The failure of an output that is one of the inputs.
inline constexpr StepName kOutputIsInput = "output file is an input file";

// Looks at what `path` (raw bytes, as given) names, into `name`, whose string keeps its memory
// from call to call. Fails with "create output file" and the system's description (a folder is
// "Is a directory"), or with "output file is an input file" when it is one of `inputs`.
Status look_at_output_name(const char* path, std::span<const FileIdentity> inputs,
                           OutputName& name);

// Whether `status` is the status of one of `inputs`.
bool is_one_of(const struct stat& status, std::span<const FileIdentity> inputs);

}  // namespace tilegrab
