// stale_temporaries.hpp - the temporary files of runs that died, found and removed by a later run
//
// A run that is killed (SIGKILL, the out-of-memory killer, a power cut) cannot remove its
// temporary file. The next run that writes into that folder does: each name of the form of
// temporary_name.hpp whose owner is no longer running, and that no process holds locked, is
// removed. Nothing else is touched, a file of a live run never: a writer locks its temporary file
// from the moment it makes it, which holds for a run in another PID namespace too.
#pragma once

#include <cstddef>

namespace tilegrab {

// Removes the stale temporary files in the folder open at `folder` (a descriptor open for
// reading) and returns how many it removed. A file it cannot look at or remove stays; where
// /proc cannot say which processes run, nothing is removed.
std::size_t remove_stale_temporaries(int folder);

// Marks the temporary file open at `descriptor` as held by this run, for as long as it stays
// open. A file system without locks leaves it unmarked; the owner in its name still tells.
void hold_temporary(int descriptor);

}  // namespace tilegrab
