// picture_colors.hpp - how the screen's RGB becomes the video's samples, and what the video says
// of it
//
// A player turns the decoded samples back into colours by what the stream says of them: the
// matrix and range that made them from RGB, and the primaries and transfer of that RGB. Where
// the stream leaves a field unsaid, players guess it from the picture's size: Chromium took the
// BT.601 samples of a 1080p video that said only its matrix as BT.709, green up to 27 levels too
// strong. So every field is said, at every size. The matrix is BT.601 at every size too: BT.709
// samples, tried for the HD sizes, came out of Chromium's software conversion up to 12 levels
// off in blue, where BT.601 ones are within a level or two at any size.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "video/video_settings.hpp"

namespace tilegrab {

// The screen's colours are taken as sRGB (whose primaries are BT.709's), as its snapshot PNG is.
struct PictureColors {
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_BT709;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_IEC61966_2_1;
  // The matrix as libswscale names it (one of its SWS_CS_ numbers), for a YUV picture.
  int scaler_matrix = 0;

  // Whether the samples span the whole of 0 to 255 (libswscale's range flag).
  bool full_range() const { return range == AVCOL_RANGE_JPEG; }
};

// The lossless video keeps the RGB as it is, in full range; the others hold YUV in the limited
// range of television, by the BT.601 matrix.
PictureColors picture_colors(VideoQuality quality);

}  // namespace tilegrab
