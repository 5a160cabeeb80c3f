// picture_colors.cpp - how the screen's RGB becomes the video's samples, and what the video says
// of it
#include "video/picture_colors.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

namespace tilegrab {

PictureColors picture_colors(VideoQuality quality) {
  PictureColors colors;
  if (quality == VideoQuality::Lossless) {
    colors.matrix = AVCOL_SPC_RGB;
    colors.range = AVCOL_RANGE_JPEG;
    return colors;
  }
  colors.matrix = AVCOL_SPC_SMPTE170M;
  colors.scaler_matrix = SWS_CS_SMPTE170M;
  colors.range = AVCOL_RANGE_MPEG;
  return colors;
}

}  // namespace tilegrab
