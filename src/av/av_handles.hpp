// av_handles.hpp - FFmpeg's objects owned by unique_ptr, each freed by its own function
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>

namespace tilegrab {

struct FreeCodecContext {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FreeFrame {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct FreePacket {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FreeScaler {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct FreeCodecParameters {
  void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
struct CloseInput {
  void operator()(AVFormatContext* input) const { avformat_close_input(&input); }
};
// An output context whose pb is a custom AVIO context, owned by its own handle: the context goes
// without closing it.
struct FreeOutput {
  void operator()(AVFormatContext* output) const {
    output->pb = nullptr;
    avformat_free_context(output);
  }
};
// An AVIO context and its buffer. FFmpeg may put a buffer of its own in place of the one it was
// given, so the buffer freed is the one the context holds at the end.
struct FreeIo {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
// Bytes from av_malloc: a buffer until a context takes it over.
struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { av_free(bytes); }
};

using CodecContextHandle = std::unique_ptr<AVCodecContext, FreeCodecContext>;
using FrameHandle = std::unique_ptr<AVFrame, FreeFrame>;
using PacketHandle = std::unique_ptr<AVPacket, FreePacket>;
using ScalerHandle = std::unique_ptr<SwsContext, FreeScaler>;
using CodecParametersHandle = std::unique_ptr<AVCodecParameters, FreeCodecParameters>;
using InputHandle = std::unique_ptr<AVFormatContext, CloseInput>;
using OutputHandle = std::unique_ptr<AVFormatContext, FreeOutput>;
using IoHandle = std::unique_ptr<AVIOContext, FreeIo>;
using BytesHandle = std::unique_ptr<std::uint8_t, FreeBytes>;

}  // namespace tilegrab
