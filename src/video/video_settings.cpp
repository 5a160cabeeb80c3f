// video_settings.cpp - the one text of what a tilegrab-video run asks of the picture and the sound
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
  // A song played as it is says nothing of its sound, so that its record is the one it always
  // was and a library made before the sound could change is still up to date.
  if (!request.sound_change.changes_nothing()) {
    text += ' ';
    text += sound_change_text(request.sound_change);
  }
  return text;
}

}  // namespace tilegrab
