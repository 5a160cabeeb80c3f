// encoding_stages.hpp - the video's frames drawn on the calling thread and encoded one after
// another on a thread of their own, as stages of the engine of ordered stages
//
// The calling thread decodes the song, renders its screens, draws each on the painter's canvas
// and copies it into a picture of a small ring, one for each frame the timeline sends; the
// encoding stage (serial, in frame order) hands each picture to the encoder and its packets to
// the container. The song's own thread and the encoder's calling thread were one before, and the
// encoder's calling thread was the one its frame threads waited for on a song whose screens
// change often; the encoder takes the same frames in the same order, so the video is the same
// bytes either way. The stage runs on a thread of its own only while the machine has a processor
// for it (pipeline/processor_load.hpp), as when a library's last songs leave processors idle;
// otherwise on the calling thread, after each frame is drawn, as one thread would.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "av/av_handles.hpp"
#include "common/interrupt_signals.hpp"
#include "common/result.hpp"
#include "pipeline/ordered_stages.hpp"
#include "pipeline/processor_load.hpp"
#include "pipeline/thread_launcher.hpp"
#include "render/frame_image.hpp"
#include "timeline/frame_sink.hpp"
#include "video/screen_picture.hpp"
#include "video/video_encoder.hpp"

namespace tilegrab {

class EncodingStages final : public FrameSink {
 public:
  // The stages for `encoder`, whose pictures `painter` draws and whose packets go to `sink`; all
  // three must outlive them. Fails with "open video encoder" where the pictures do not fit.
  static Result<std::unique_ptr<EncodingStages>> make(
      VideoEncoder& encoder, ScreenPicture& painter, PacketSink sink,
      ThreadLauncher launch = launch_system_thread,
      ProcessorLoadSampler sample_load = sample_processor_load);

  EncodingStages(const EncodingStages&) = delete;
  EncodingStages& operator=(const EncodingStages&) = delete;

  // Runs `producer` (returning Status), which calls set_picture() and encode(), and encodes every
  // frame it sent; the first failure in frame order, else the producer's own. A failure that is
  // an exception is rethrown here once the frames before it are encoded.
  template <typename Producer>
  Status run(Producer&& producer) {
    // The engine starts its thread before it calls the producer, which unblocks the signals on
    // the calling thread alone.
    InterruptSignalsBlocked blocked;
    return engine_->run([&] {
      blocked.release();
      return std::forward<Producer>(producer)();
    });
  }

  // Makes `screen` the picture that the next frames show.
  void set_picture(const FrameImage& screen) override { painter_.draw(screen); }

  // Sends the picture as one frame at tick `pts` that lasts `duration` ticks; a `keyframe` is a
  // frame a decoder can start from. Waits for a free picture of the ring.
  Status encode(std::uint64_t pts, std::uint64_t duration, bool keyframe) override;

 private:
  struct Frame {
    FrameHandle picture;
    std::uint64_t pts = 0;
    std::uint64_t duration = 0;
    bool keyframe = false;
  };

  EncodingStages(VideoEncoder& encoder, ScreenPicture& painter, PacketSink sink)
      : encoder_(encoder), painter_(painter), sink_(std::move(sink)) {}

  Status send(std::uint64_t frame);

  VideoEncoder& encoder_;
  ScreenPicture& painter_;
  PacketSink sink_;
  std::vector<Frame> frames_;  // one for each slot of the engine
  // Last, so that it is gone, and its thread with it, before what the thread uses.
  std::unique_ptr<OrderedStages> engine_;
};

}  // namespace tilegrab
