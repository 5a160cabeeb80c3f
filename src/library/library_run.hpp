// library_run.hpp - every song of a library to its video, several at once, with a summary
#pragma once

#include <cstddef>

#include "common/result.hpp"
#include "library/library_request.hpp"

namespace tilegrab {

// Makes the video of every song that find_songs() gives for `request.paths`, as plan_library()
// plans them, each by a run of this program of its own (song_process.hpp) with
// `request.song_options`, `request.jobs` at a time (or default_jobs()), the longest songs first.
// Each refused song is said before the first run starts, each failed song's report is written as
// it ends, and library_summary() ends the run. A caught signal is passed on to the songs' runs,
// which remove their temporary files; the summary then says how far the run came. Gives whether
// every song was made or skipped; fails only where the run itself cannot go on (no memory, no
// standard error), and then ends the songs' runs.
Result<bool> run_library(const LibraryRequest& request);

// The songs at once that keep this machine's processors busy: one for each usable processor, as
// usable_processors() counts them. A song's run keeps one to two processors busy on average (its
// decoding and rendering are serial, its encoder's eight threads mostly wait for them), so fewer
// would leave processors idle whenever the runs are in their serial parts, and a run costs only
// some 80 MB.
std::size_t default_jobs();

}  // namespace tilegrab
