// screen_picture.hpp - a screen drawn into the encoder's picture: scaled, placed and framed
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "av/av_handles.hpp"
#include "common/result.hpp"
#include "render/frame_image.hpp"
#include "timeline/picture_layout.hpp"
#include "video/picture_colors.hpp"
#include "video/video_settings.hpp"

namespace tilegrab {

// In the lossless mode the picture is the screen's RGB rows as they are. Otherwise the screen
// goes to YUV through libswscale at its own size, by the matrix and range of picture_colors, and
// each of its samples becomes `scale` x `scale` samples of the 4:2:0 picture (a chroma sample takes
// the screen pixel under its top left luma sample): nearest neighbour, whatever the scale. Around
// the screen the picture shows the colour of the screen's own border band at that moment, so that a
// 16:9 picture is framed in it rather than in black. Each screen is drawn on a canvas of its own,
// which keeps the last one, and copied from there into the pictures the encoder takes.
class ScreenPicture {
 public:
  // Fails with "open video encoder" when memory or libswscale's conversion is missing.
  static Result<ScreenPicture> make(VideoQuality quality, const PictureLayout& layout);

  AVPixelFormat pixel_format() const { return pixel_format_; }
  const PictureLayout& layout() const { return layout_; }
  // How its samples were made from the screen's colours, for the stream to say.
  const PictureColors& colors() const { return colors_; }

  // Draws `screen` on the canvas.
  void draw(const FrameImage& screen);

  // Copies the canvas into `picture`, a frame of new_picture()'s, given buffers of its own first
  // where the encoder still holds its own. Fails with "encode video" where memory is missing.
  Status copy_to(AVFrame& picture) const;

  // A picture of the layout's size and the format, with buffers of its own; fails with "open
  // video encoder".
  Result<FrameHandle> new_picture() const;

 private:
  ScreenPicture() = default;

  // Copies the screen's rows from `first` to `end` into the packed RGB frame `rows`.
  static void copy_rows(const std::uint8_t* source, std::size_t first, std::size_t end,
                        AVFrame& rows);
  // Converts the band of rows of the screen `source` from `first` on into planar_.
  void convert_band(const std::uint8_t* source, std::size_t first);
  void expand_plane(int plane, AVFrame& picture, bool whole) const;

  AVPixelFormat pixel_format_ = AV_PIX_FMT_NONE;
  PictureLayout layout_;
  PictureColors colors_;
  FrameHandle canvas_;  // the picture of the last screen drawn
  // The screen's RGB rows in a frame of FFmpeg's own, whose rows and end are padded: libswscale's
  // vector code reads a few bytes past the last pixel it converts. None in the lossless mode.
  FrameHandle screen_;
  FrameHandle planar_;   // the screen in YUV 4:4:4 at its own size
  ScalerHandle scaler_;  // from a band of rows of screen_ to the same of planar_
  // For the luma and the chroma planes: the screen column and row that each column and row of
  // the screen's place in the picture shows.
  std::vector<std::uint16_t> columns_[2];
  std::vector<std::uint16_t> rows_[2];
  // The screen drawn last, and which of its rows the one drawn now changes.
  std::vector<std::uint8_t> last_;
  bool drawn_ = false;
  std::array<bool, kFrameHeight> changed_{};
};

}  // namespace tilegrab
