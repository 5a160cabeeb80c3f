// encoding_stages.cpp - the video's frames drawn on the calling thread and encoded one after
// another on a thread of their own, as stages of the engine of ordered stages
#include "video/encoding_stages.hpp"

namespace tilegrab {
namespace {

// Frames in flight: the one being drawn, the one being encoded, and room between them for a
// screen that takes longer to draw or to encode than the next.
constexpr std::size_t kFramesInFlight = 4;

// A frame takes the encoder's calling thread a hundred microseconds or more: the thread that
// waits for the other sleeps at once rather than polling.
constexpr int kNoSpins = 0;

}  // namespace

Result<std::unique_ptr<EncodingStages>> EncodingStages::make(VideoEncoder& encoder,
                                                             ScreenPicture& painter,
                                                             PacketSink sink, ThreadLauncher launch,
                                                             ProcessorLoadSampler sample_load) {
  std::unique_ptr<EncodingStages> made(new EncodingStages(encoder, painter, std::move(sink)));
  EncodingStages* const stages = made.get();
  std::vector<Stage> steps{
      serial_stage([stages](std::uint64_t frame, std::size_t) { return stages->send(frame); })};
  StageThreads threads;
  threads.serial_thread = true;
  threads.serial_wait_spins = kNoSpins;
  threads.launch = launch;
  threads.sample_load = sample_load;
  made->engine_ = TRY(OrderedStages::make(std::move(steps), kFramesInFlight, threads));
  made->frames_.resize(made->engine_->slot_count());
  for (Frame& frame : made->frames_) {
    frame.picture = TRY(painter.new_picture());
  }
  return made;
}

Status EncodingStages::encode(std::uint64_t pts, std::uint64_t duration, bool keyframe) {
  TRY(engine_->acquire());
  Frame& frame = frames_[engine_->slot_of(engine_->submitted())];
  TRY(painter_.copy_to(*frame.picture));
  frame.pts = pts;
  frame.duration = duration;
  frame.keyframe = keyframe;
  return engine_->submit();
}

Status EncodingStages::send(std::uint64_t frame) {
  Frame& sent = frames_[engine_->slot_of(frame)];
  return encoder_.encode(*sent.picture, sent.pts, sent.duration, sent.keyframe, sink_);
}

}  // namespace tilegrab
