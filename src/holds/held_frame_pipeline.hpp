// held_frame_pipeline.hpp - held frames rendered and encoded on every core, written in hold order
//
// The hold pass decodes on the calling thread and hands each hold that reaches min_held_packs to
// the pipeline. Every frame is taken by one worker, which renders it, compares it with the frame
// of the hold before it once that one is rendered and, unless the two are the same, encodes it as
// a PNG. A writing thread (the calling one, when there are no workers) writes each frame's line
// and file in hold order. With one thread in all, the calling thread does every step itself,
// frame after frame.
//
// Frames in flight each have a slot of their own; there are twice as many slots as threads, so
// memory is bounded by the thread count and never by the number of frames. Threads hand frames
// on through atomic counters in the slots and wait on them, so a thread with work to do never
// waits for a lock.
//
// Comparing with the previous hold's frame is the same as comparing with the last frame written:
// a frame is skipped only when it equals the frame before it, so the last frame written always
// holds the same bytes as the previous hold's frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "decoder/decode_mode.hpp"
#include "decoder/display_state.hpp"
#include "holds/held_frame_files.hpp"
#include "holds/held_frame_output.hpp"
#include "image_output/png_encoder.hpp"

namespace tilegrab {

class HeldFramePipeline {
 public:
  // A pipeline for `output` with `resources.threads` threads in all, the calling one included.
  // Fewer are used where the system refuses more. Fails with "write held frames: out of memory"
  // when not even one thread's buffers fit.
  static Result<std::unique_ptr<HeldFramePipeline>> start(const HeldFrameOutput& output,
                                                          const HeldFrameResources& resources,
                                                          DecodeMode mode);

  // Stops the workers; frames not written by then are dropped.
  ~HeldFramePipeline();

  HeldFramePipeline(const HeldFramePipeline&) = delete;
  HeldFramePipeline& operator=(const HeldFramePipeline&) = delete;

  // Keeps a copy of `state`, the screen of the hold that has just reached min_held_packs packs.
  // Waits for a free slot, writing frames meanwhile.
  Status keep(const DisplayState& state);

  // The hold whose screen keep() took has ended: its frame goes on through the steps. Writes the
  // frames that are ready, without waiting for any.
  Status submit(std::uint64_t hold_start, std::uint64_t hold_length);

  // Writes every frame submitted, waiting for the last; the first failure of any.
  Status finish();

 private:
  struct Slot;

  HeldFramePipeline(const HeldFrameOutput& output, const FileIdentity& input, DecodeMode mode,
                    std::size_t threads);

  Slot& slot(std::uint64_t frame) const { return *slots_[frame % slots_.size()]; }

  // A worker: takes frame after frame until the pipeline stops.
  void run_worker(std::size_t encoder);
  // Renders, compares and encodes frame `frame`, which has been submitted; false when the
  // pipeline stopped before the frame before it was rendered.
  bool process(std::uint64_t frame, PngEncoder& encoder);
  // Writes frame `written_` once it is ready, waiting for it when `wait`; false when it is not
  // ready and `wait` is false, or when the pipeline stopped.
  bool write_next(bool wait);
  // The writing thread: writes frame after frame until one fails or the pipeline stops.
  void run_writer();
  // Waits until `frames` frames are written or writing has failed, writing them itself when
  // there is no writing thread; the count of frames written, with kWriteFailed.
  std::uint64_t wait_for_written(std::uint64_t frames);
  // What writing came to, given a count of frames written as wait_for_written returns it.
  Status outcome_of(std::uint64_t written) const;
  void stop_workers();

  DecodeMode mode_;
  HeldFrameFiles files_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::unique_ptr<PngEncoder>> encoders_;  // one per thread; the calling one's first
  std::vector<std::thread> workers_;
  std::thread writer_;  // writes the lines and files; started only with workers
  // Set before the writing thread starts and constant while it runs.
  bool has_workers_ = false;
  bool has_writer_ = false;

  std::atomic<std::uint64_t> next_frame_{0};  // the frame the next idle worker takes
  // Frames written, and kWriteFailed once writing a frame failed. Stored by whichever thread
  // writes the files.
  std::atomic<std::uint64_t> written_{0};
  Status outcome_;  // what writing came to, the first failure if any; read after written_
  // Known to the calling thread alone.
  std::uint64_t submitted_ = 0;  // frames submitted; the one keep() fills next is this number
};

}  // namespace tilegrab
