// video_settings.cpp - the one text of what a tilegrab-video run asks of the picture
#include "video/video_settings.hpp"

namespace tilegrab {

std::string video_settings_text(const VideoRequest& request) {
  std::string text = request.mode == DecodeMode::cdeg ? "mode=cdeg" : "mode=cdg";
  if (request.quality == VideoQuality::Lossless) {
    text += " picture=lossless";
  } else if (request.height) {
    text += " picture=height-" + std::to_string(*request.height);
  } else {
    text += " picture=doubled";
  }
  if (request.frames_per_second) {
    text += " frames=" + std::to_string(request.frames_per_second->frames) + "/" +
            std::to_string(request.frames_per_second->seconds);
  } else {
    text += " frames=screens";
  }
  return text;
}

}  // namespace tilegrab
