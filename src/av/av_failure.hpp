// av_failure.hpp - FFmpeg's error codes and log messages as the failures tilegrab-video reports
#pragma once

#include <string_view>

#include "common/failure.hpp"
#include "common/source_location.hpp"

namespace tilegrab {

// Sends FFmpeg's log (its libraries and libx264 write there) to nothing but a store of the last
// error line, which the next av_failure adds to its description: standard error carries only
// tilegrab-video's own report. Call once before any other FFmpeg call.
void capture_ffmpeg_log();

// Forgets the error line FFmpeg's log gave last, for a call whose failure is an answer rather
// than a failure of the run (whether a container takes a stream).
void forget_ffmpeg_error_line();

// What the failure to open media of no bytes says, where FFmpeg's demuxers would tell what they
// looked for and did not find ("Could not seek to 1026.").
inline constexpr std::string_view kEmptyMedia = "the file is empty";

// The failure of `step` for FFmpeg's error code `error` (a negative AVERROR): FFmpeg's text for
// the code, then the last error line its log gave since the previous av_failure, if any.
Failure av_failure(StepName step, int error, SourceLocation where = SourceLocation::current());

}  // namespace tilegrab
