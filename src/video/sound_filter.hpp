// sound_filter.hpp - decoded sound through libavfilter: its channel picked, its key and tempo
// changed
#pragma once

#include <memory>

#include "common/result.hpp"
#include "input/sound_change.hpp"
#include "video/av_handles.hpp"
#include "video/filter_library.hpp"

namespace tilegrab {

// A filter graph for sound of one format, sample rate and channel layout. In order: with
// --channel, FFmpeg's pan filter puts the first channel or the second in both of two; with --key
// or --tempo, its rubberband filter (Rubber Band's library) shifts the pitch by the key and
// stretches the time by the tempo, with the settings that suit a song's mix with a voice in it
// (sound_filter.cpp says which and why). What comes out is in the format the last filter gives
// (planar float at the sound's rate from rubberband); the caller converts it for its encoder.
// The graph runs on the calling thread alone, so the same sound gives the same samples on every
// run.
class SoundFilter {
 public:
  // The graph for frames like `input`, which `change` changes. Fails with "change audio" and
  // FFmpeg's or the dynamic loader's description; where the FFmpeg build lacks a filter, the
  // description says which.
  static Result<std::unique_ptr<SoundFilter>> make(const AVFrame& input, const SoundChange& change);

  SoundFilter(const SoundFilter&) = delete;
  SoundFilter& operator=(const SoundFilter&) = delete;
  ~SoundFilter();

  // Whether `frame` has the format, rate and channel layout the graph was made for.
  bool takes(const AVFrame& frame) const;

  // Sends `frame` in (taking its contents), or with none the end of the sound.
  Status send(AVFrame* frame);

  // The next frame the graph gives into `frame` (blank): true, or false when the graph needs
  // more sound first or has given its last.
  Result<bool> receive(AVFrame& frame);

 private:
  explicit SoundFilter(const FilterLibrary& library) : library_(library) {}

  const FilterLibrary& library_;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;  // the graph's
  AVFilterContext* sink_ = nullptr;    // the graph's
  int format_ = -1;
  int rate_ = 0;
  AVChannelLayout layout_{};
  std::int64_t next_pts_ = 0;  // in samples of the input, which the graph counts by
};

}  // namespace tilegrab
