// spool_file.hpp - a file in the temporary folder that holds an output bound for a FIFO or device
//
// A FIFO or a device takes bytes in order only, but a muxer that puts the index first (MP4's
// faststart) seeks back into what it wrote and reads it again. Such an output is written whole
// into a spool file without a name first, then copied to the FIFO or device in one pass.
#pragma once

#include "common/result.hpp"

namespace tilegrab {

// A new file open for reading and writing in $TMPDIR (or /tmp where it is unset), without a
// name where the file system makes such files, else under a name removed at once: nothing of it
// is left however the run ends. Fails with "create temporary file" and the folder.
Result<int> make_spool_file();

// Copies the whole file `source` (a spool file, or any regular file open for reading) to
// `destination`, from its start. Returns 0, kNoByteWritten (common/write_all.hpp), or the error
// number of the read or the write that failed (EINTR where a signal stopped it).
int copy_whole_file(int source, int destination);

}  // namespace tilegrab
