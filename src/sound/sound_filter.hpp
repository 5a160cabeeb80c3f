// sound_filter.hpp - a chain of FFmpeg's audio filters that sound frames go through, one graph of
// libavfilter's
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "av/av_handles.hpp"
#include "common/result.hpp"
#include "sound/filter_library.hpp"

namespace tilegrab {

// One filter of FFmpeg's by name, with its settings: as text, or as numbers, which are never
// written as text (a locale could write them otherwise).
struct FilterStep {
  const char* name = nullptr;
  std::vector<std::pair<const char*, std::string>> words;
  std::vector<std::pair<const char*, double>> numbers;
};

// The format, rate and channel layout (as FFmpeg describes it: "stereo") of sound frames.
struct SoundShape {
  int format = -1;
  int rate = 0;
  std::string layout;

  friend bool operator==(const SoundShape&, const SoundShape&) = default;
};

// The shape of `frame`; a layout of no known order is the usual one of its channel count.
SoundShape shape_of(const AVFrame& frame);

// A graph of one chain of filters, fed on one input or on several of the same shape, which the
// amerge filter first merges into the channels of one. It runs on the calling thread alone, so
// the same frames give the same samples on every run.
class SoundFilter {
 public:
  // The graph with `inputs` inputs of `shape` (1, or more to merge) and then `steps`. Fails with
  // "change audio" and FFmpeg's or the dynamic loader's description; where the FFmpeg build lacks
  // a filter, the description says which.
  static Result<std::unique_ptr<SoundFilter>> make(const SoundShape& shape,
                                                   std::span<const FilterStep> steps,
                                                   std::size_t inputs = 1);

  SoundFilter(const SoundFilter&) = delete;
  SoundFilter& operator=(const SoundFilter&) = delete;
  ~SoundFilter();

  const SoundShape& shape() const { return shape_; }

  // Sends `frame` (of the graph's shape, taking its contents) to input `input`, or with none the
  // end of that input's sound. The graph counts each input's time by its samples: the frames
  // follow each other without a gap, whatever times they had.
  Status send(AVFrame* frame, std::size_t input = 0);

  // The next frame the graph gives into `frame` (blank): true, or false when the graph needs
  // more sound first or has given its last.
  Result<bool> receive(AVFrame& frame);

 private:
  explicit SoundFilter(const FilterLibrary& library) : library_(library) {}

  const FilterLibrary& library_;
  SoundShape shape_;
  AVFilterGraph* graph_ = nullptr;
  std::vector<AVFilterContext*> sources_;  // the graph's
  std::vector<std::int64_t> next_pts_;     // in samples, of each input
  AVFilterContext* sink_ = nullptr;        // the graph's
};

}  // namespace tilegrab
