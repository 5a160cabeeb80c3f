// av_handles.hpp - FFmpeg's objects owned by unique_ptr, each freed by its own function
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace tilegrab {

// Each deleter is stateless, so a handle is normally no larger than a raw pointer; the functions
// that take a pointer's address null only the by-value parameter.
struct FreeCodecContext {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FreeFrame {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
// Also drops the packet's reference to its data; a buffer shared with another packet lives on.
struct FreePacket {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FreeScaler {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
// Closes the file and frees the streams too, so an AVStream pointer must not outlive the handle.
struct CloseInput {
  void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};

using CodecContextHandle = std::unique_ptr<AVCodecContext, FreeCodecContext>;
using FrameHandle = std::unique_ptr<AVFrame, FreeFrame>;
using PacketHandle = std::unique_ptr<AVPacket, FreePacket>;
using ScalerHandle = std::unique_ptr<SwsContext, FreeScaler>;
using InputHandle = std::unique_ptr<AVFormatContext, CloseInput>;

}  // namespace tilegrab
