// make_video.hpp - one song to one video: the whole run of tilegrab-video
#pragma once

#include <optional>
#include <string>

#include "common/result.hpp"
#include "video/video_settings.hpp"

namespace tilegrab {

// The sound a video was made with.
struct VideoSound {
  std::string name;         // the sound file's path, or the name of the zipped song's member
  bool zip_member = false;  // a member of the zipped song
};

// Reads the song and its sound (the file --audio names, or the one beside the song, said on
// standard error; sound the container cannot hold is encoded as AAC, which is said too), decodes
// every pack once, and writes the video under a temporary name beside `request.output_path`,
// renamed into place only when everything is written. Gives the sound the video holds, or none.
// On every failure, a caught signal included, the temporary file is gone before this returns.
Result<std::optional<VideoSound>> make_video(const VideoRequest& request);

}  // namespace tilegrab
