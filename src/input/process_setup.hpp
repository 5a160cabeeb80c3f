// process_setup.hpp - what the process puts right before it reads its arguments
#pragma once

namespace tilegrab {

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they were closed), so that no
// file the run opens can become standard output or standard error. Then ignores SIGPIPE and
// SIGXFSZ: a pipe whose reader has gone and a file-size limit make writes fail with EPIPE and
// EFBIG, which the run reports, instead of ending the process without a word. Last, catches the
// signals that would end the run (common/interrupt_signals.hpp), so that an interrupted run
// cleans up and reports before it ends by the signal.
void prepare_process();

}  // namespace tilegrab
