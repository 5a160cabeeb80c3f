// sound_filter.cpp - a chain of FFmpeg's audio filters that sound frames go through, one graph of
// libavfilter's
#include "sound/sound_filter.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <array>

#include "av/av_failure.hpp"

namespace tilegrab {
namespace {

// Builds a libavfilter graph and moves sound through it. make() looks up each filter by name, sets
// its options, initialises it and links it after the one before, then configures the whole graph.
// After that, send() pushes frames into an input's abuffer and receive() pulls results from the
// abuffersink until it returns false. The filter contexts belong to the graph, so they last only
// as long as the SoundFilter.
constexpr StepName kChangeStep = "change audio";
// Options are looked up in the filter's own settings, which are a child of its context.
constexpr int kFilterOption = AV_OPT_SEARCH_CHILDREN;
constexpr std::size_t kLayoutTextBytes = 64;

Status check(int result) {
  if (result < 0) {
    return failed(av_failure(kChangeStep, result));
  }
  return {};
}

// The filter of `step` in `graph`, its settings set, initialised.
Result<AVFilterContext*> add_filter(const FilterLibrary& library, AVFilterGraph& graph,
                                    const FilterStep& step) {
  const AVFilter* filter = library.get_by_name(step.name);
  if (filter == nullptr) {
    return failed(Failure(kChangeStep, std::string("FFmpeg has no ") + step.name +
                                           " filter (Debian's libavfilter has it)"));
  }
  AVFilterContext* context = library.graph_alloc_filter(&graph, filter, nullptr);
  if (context == nullptr) {
    return failed(Failure::out_of_memory(kChangeStep));
  }
  // Options go in before init_str, because a filter reads them as it initialises: amerge, for one,
  // creates as many input pads as its "inputs" says.
  for (const auto& [option, value] : step.words) {
    TRY(check(av_opt_set(context, option, value.c_str(), kFilterOption)));
  }
  for (const auto& [option, value] : step.numbers) {
    TRY(check(av_opt_set_double(context, option, value, kFilterOption)));
  }
  TRY(check(library.init_str(context, nullptr)));
  return context;
}

FilterStep source_step(const SoundShape& shape) {
  const char* format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(shape.format));
  return {"abuffer",
          {{"time_base", "1/" + std::to_string(shape.rate)},
           {"sample_rate", std::to_string(shape.rate)},
           {"sample_fmt", format != nullptr ? format : ""},
           {"channel_layout", shape.layout}},
          {}};
}

}  // namespace

SoundShape shape_of(const AVFrame& frame) {
  AVChannelLayout usual{};
  const AVChannelLayout* layout = &frame.ch_layout;
  // Such a frame has only a channel count, so two channels become "stereo". send() gives the frame
  // itself the same default, so that it matches the shape the graph was made with.
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&usual, frame.ch_layout.nb_channels);
    layout = &usual;
  }
  std::array<char, kLayoutTextBytes> text{};
  (void)av_channel_layout_describe(layout, text.data(), text.size());
  av_channel_layout_uninit(&usual);
  return SoundShape{frame.format, frame.sample_rate, text.data()};
}

Result<std::unique_ptr<SoundFilter>> SoundFilter::make(const SoundShape& shape,
                                                       std::span<const FilterStep> steps,
                                                       std::size_t inputs) {
  const FilterLibrary& library = *TRY(filter_library());
  // Owned from here on, so an early return below frees the graph and the filters already in it
  // through the destructor.
  auto filter = std::unique_ptr<SoundFilter>(new SoundFilter(library));
  filter->shape_ = shape;
  filter->graph_ = library.graph_alloc();
  if (filter->graph_ == nullptr) {
    return failed(Failure::out_of_memory(kChangeStep));
  }
  AVFilterGraph& graph = *filter->graph_;
  // Set before any filter is added, since filters take up the graph's threading as they are
  // created.
  graph.nb_threads = 1;
  for (std::size_t input = 0; input < inputs; ++input) {
    filter->sources_.push_back(TRY(add_filter(library, graph, source_step(shape))));
    filter->next_pts_.push_back(0);
  }
  // The end of the chain so far, to which the next filter is linked; `inputs` must be at least 1
  // for there to be a front.
  AVFilterContext* last = filter->sources_.front();
  if (inputs > 1) {
    last = TRY(
        add_filter(library, graph, FilterStep{"amerge", {{"inputs", std::to_string(inputs)}}, {}}));
    for (std::size_t input = 0; input < inputs; ++input) {
      TRY(check(library.link(filter->sources_[input], 0, last, static_cast<unsigned>(input))));
    }
  }
  for (const FilterStep& step : steps) {
    AVFilterContext* next = TRY(add_filter(library, graph, step));
    TRY(check(library.link(last, 0, next, 0)));
    last = next;
  }
  filter->sink_ = TRY(add_filter(library, graph, FilterStep{"abuffersink", {}, {}}));
  TRY(check(library.link(last, 0, filter->sink_, 0)));
  TRY(check(library.graph_config(&graph, nullptr)));
  return filter;
}

SoundFilter::~SoundFilter() {
  library_.graph_free(&graph_);
}

Status SoundFilter::send(AVFrame* frame, std::size_t input) {
  if (frame == nullptr) {
    return check(library_.buffersrc_add_frame_flags(sources_[input], nullptr, 0));
  }
  frame->pts = next_pts_[input];
  // Counted before the frame is handed over, which empties it: two frames of 1024 samples get the
  // times 0 and 1024.
  next_pts_[input] += frame->nb_samples;
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    const int channels = frame->ch_layout.nb_channels;
    av_channel_layout_uninit(&frame->ch_layout);
    av_channel_layout_default(&frame->ch_layout, channels);
  }
  return check(library_.buffersrc_add_frame_flags(sources_[input], frame, 0));
}

Result<bool> SoundFilter::receive(AVFrame& frame) {
  const int got = library_.buffersink_get_frame(sink_, &frame);
  // Both mean no frame now; the caller tells them apart by whether it has sent the end of every
  // input.
  if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
    return false;
  }
  TRY(check(got));
  return true;
}

}  // namespace tilegrab
