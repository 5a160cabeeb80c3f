// screen_picture.cpp - a screen drawn into the encoder's picture: scaled, placed and framed
#include "video/screen_picture.hpp"

#include <algorithm>
#include <cstring>

#include "av/av_failure.hpp"

namespace tilegrab {
namespace {

constexpr StepName kOpenStep = "open video encoder";
constexpr StepName kEncodeStep = "encode video";

// The same rounding whichever vector code this processor runs, so the same screen always gives
// the same picture. The conversion keeps the size, so the scaling method plays no part.
constexpr int kScalerFlags = SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND;

// The screen is converted in bands of this many rows, only those with a row that changed: most
// screens differ from the one before in a few rows. A band starts on a multiple of its height,
// so that whatever pattern of rows libswscale's rounding follows, each row meets it as it would in
// the whole screen.
constexpr int kBandRows = 8;
static_assert(kFrameHeight % kBandRows == 0);

// libswscale's brightness, contrast and saturation are 16.16 fixed point: 0, 1 and 1 leave the
// colours as they are.
constexpr int kUnitFixedPoint = 1 << 16;

constexpr int kScreenWidth = static_cast<int>(kFrameWidth);
constexpr int kScreenHeight = static_cast<int>(kFrameHeight);

// Plane 0 is luma, planes 1 and 2 chroma at half the width and height.
constexpr int kPlanes = 3;
constexpr int chroma_shift(int plane) {
  return plane == 0 ? 0 : 1;
}

// A frame of `format` and `width` x `height` pixels with buffers of its own.
Result<FrameHandle> frame_with_buffers(AVPixelFormat format, int width, int height) {
  FrameHandle frame(av_frame_alloc());
  if (!frame) {
    return failed(Failure::out_of_memory(kOpenStep));
  }
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (const int made = av_frame_get_buffer(frame.get(), 0); made < 0) {
    return failed(av_failure(kOpenStep, made));
  }
  return frame;
}

// Which of `count` screen samples each of the `length` picture samples shows, where a picture
// sample covers 1 << shift pixels at `scale` pixels a screen sample.
std::vector<std::uint16_t> sample_map(int length, int shift, int scale) {
  std::vector<std::uint16_t> map(static_cast<std::size_t>(length));
  for (int at = 0; at < length; ++at) {
    map[static_cast<std::size_t>(at)] = static_cast<std::uint16_t>((at << shift) / scale);
  }
  return map;
}

void fill_rows(std::uint8_t* plane, int stride, int first, int end, int width, std::uint8_t value) {
  for (int row = first; row < end; ++row) {
    std::memset(plane + static_cast<std::ptrdiff_t>(row) * stride, value,
                static_cast<std::size_t>(width));
  }
}

}  // namespace

Result<ScreenPicture> ScreenPicture::make(VideoQuality quality, const PictureLayout& layout) {
  ScreenPicture picture;
  picture.layout_ = layout;
  picture.colors_ = picture_colors(quality);
  if (quality == VideoQuality::Lossless) {
    picture.pixel_format_ = AV_PIX_FMT_RGB24;
    picture.canvas_ = TRY(frame_with_buffers(AV_PIX_FMT_RGB24, layout.width, layout.height));
    return picture;
  }
  picture.pixel_format_ = AV_PIX_FMT_YUV420P;
  picture.canvas_ = TRY(frame_with_buffers(AV_PIX_FMT_YUV420P, layout.width, layout.height));
  picture.last_.resize(kFrameBytes);
  picture.screen_ = TRY(frame_with_buffers(AV_PIX_FMT_RGB24, kScreenWidth, kScreenHeight));
  picture.planar_ = TRY(frame_with_buffers(AV_PIX_FMT_YUV444P, kScreenWidth, kScreenHeight));
  picture.scaler_.reset(sws_getContext(kScreenWidth, kBandRows, AV_PIX_FMT_RGB24, kScreenWidth,
                                       kBandRows, AV_PIX_FMT_YUV444P, kScalerFlags, nullptr,
                                       nullptr, nullptr));
  if (!picture.scaler_) {
    return failed(Failure(kOpenStep, "libswscale cannot convert RGB to YUV"));
  }
  // RGB is read in full range; the YUV is made by the colours' matrix and range.
  const int* coefficients = sws_getCoefficients(picture.colors_.scaler_matrix);
  if (sws_setColorspaceDetails(picture.scaler_.get(), coefficients, 1, coefficients,
                               picture.colors_.full_range() ? 1 : 0, 0, kUnitFixedPoint,
                               kUnitFixedPoint) < 0) {
    return failed(Failure(kOpenStep, "libswscale cannot convert RGB to YUV by that matrix"));
  }
  for (int shift = 0; shift < 2; ++shift) {
    picture.columns_[shift] = sample_map(layout.screen_width() >> shift, shift, layout.scale);
    picture.rows_[shift] = sample_map(layout.screen_height() >> shift, shift, layout.scale);
  }
  return picture;
}

void ScreenPicture::draw(const FrameImage& screen) {
  const std::uint8_t* source = screen.bytes().data();
  if (!scaler_) {
    copy_rows(source, 0, kFrameHeight, *canvas_);
    return;
  }
  // The canvas still holds the last screen, and most screens differ from the one before in a few
  // rows: only those are converted and spread again, unless the border colour, and with it the
  // bands around the screen, has changed too.
  const bool whole = !drawn_ || std::memcmp(source, last_.data(), kBytesPerPixel) != 0;
  for (std::size_t row = 0; row < kFrameHeight; ++row) {
    changed_[row] = whole || std::memcmp(source + row * kFrameRowBytes,
                                         last_.data() + row * kFrameRowBytes, kFrameRowBytes) != 0;
  }
  for (std::size_t band = 0; band < kFrameHeight; band += kBandRows) {
    if (std::any_of(changed_.begin() + band, changed_.begin() + band + kBandRows,
                    [](bool changed) { return changed; })) {
      convert_band(source, band);
    }
  }
  for (int plane = 0; plane < kPlanes; ++plane) {
    expand_plane(plane, *canvas_, whole);
  }
  std::memcpy(last_.data(), source, kFrameBytes);
  drawn_ = true;
}

Status ScreenPicture::copy_to(AVFrame& picture) const {
  // A picture the encoder still holds gets buffers of its own first.
  if (av_frame_is_writable(&picture) == 0) {
    av_frame_unref(&picture);
    picture.format = canvas_->format;
    picture.width = canvas_->width;
    picture.height = canvas_->height;
    if (const int made = av_frame_get_buffer(&picture, 0); made < 0) {
      return failed(av_failure(kEncodeStep, made));
    }
  }
  if (const int copied = av_frame_copy(&picture, canvas_.get()); copied < 0) {
    return failed(av_failure(kEncodeStep, copied));
  }
  return {};
}

Result<FrameHandle> ScreenPicture::new_picture() const {
  return frame_with_buffers(pixel_format_, layout_.width, layout_.height);
}

void ScreenPicture::copy_rows(const std::uint8_t* source, std::size_t first, std::size_t end,
                              AVFrame& rows) {
  for (std::size_t row = first; row < end; ++row) {
    std::memcpy(rows.data[0] + row * static_cast<std::size_t>(rows.linesize[0]),
                source + row * kFrameRowBytes, kFrameRowBytes);
  }
}

void ScreenPicture::convert_band(const std::uint8_t* source, std::size_t first) {
  copy_rows(source, first, first + kBandRows, *screen_);
  const std::uint8_t* const from[] = {screen_->data[0] +
                                      first * static_cast<std::size_t>(screen_->linesize[0])};
  std::uint8_t* to[kPlanes];
  for (int plane = 0; plane < kPlanes; ++plane) {
    to[plane] = planar_->data[plane] + first * static_cast<std::size_t>(planar_->linesize[plane]);
  }
  sws_scale(scaler_.get(), from, screen_->linesize, 0, kBandRows, to, planar_->linesize);
}

// One plane of the picture: with `whole`, the bands above and below and the sides in the sample
// of the screen's top left pixel (its border); and each row of the screen's place whose screen
// row has changed from that row, a row the one before it repeats copied.
void ScreenPicture::expand_plane(int plane, AVFrame& picture, bool whole) const {
  const int shift = chroma_shift(plane);
  const std::vector<std::uint16_t>& columns = columns_[shift];
  const std::vector<std::uint16_t>& rows = rows_[shift];
  const std::uint8_t* source = planar_->data[plane];
  const int source_stride = planar_->linesize[plane];
  std::uint8_t* target = picture.data[plane];
  const int stride = picture.linesize[plane];
  const int width = layout_.width >> shift;
  const int left = layout_.left >> shift;
  const int top = layout_.top >> shift;
  const int inner_width = static_cast<int>(columns.size());
  const int inner_end = top + static_cast<int>(rows.size());
  const std::uint8_t border = source[0];

  if (whole) {
    fill_rows(target, stride, 0, top, width, border);
    fill_rows(target, stride, inner_end, layout_.height >> shift, width, border);
  }
  for (int row = top; row < inner_end; ++row) {
    std::uint8_t* line = target + static_cast<std::ptrdiff_t>(row) * stride;
    const std::size_t inner_row = static_cast<std::size_t>(row - top);
    if (!changed_[rows[inner_row]]) {
      continue;
    }
    if (inner_row > 0 && rows[inner_row] == rows[inner_row - 1]) {
      std::memcpy(line, line - stride, static_cast<std::size_t>(width));
      continue;
    }
    const std::uint8_t* screen_row =
        source + static_cast<std::ptrdiff_t>(rows[inner_row]) * source_stride;
    std::memset(line, border, static_cast<std::size_t>(left));
    for (int column = 0; column < inner_width; ++column) {
      line[left + column] = screen_row[columns[static_cast<std::size_t>(column)]];
    }
    std::memset(line + left + inner_width, border,
                static_cast<std::size_t>(width - left - inner_width));
  }
}

}  // namespace tilegrab
