// sound_filter.cpp - decoded sound through libavfilter: its channel picked, its key and tempo
// changed
#include "video/sound_filter.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "video/av_failure.hpp"

namespace tilegrab {
namespace {

constexpr StepName kChangeStep = "change audio";
// Options are looked up in the filter's own settings, which are a child of its context.
constexpr int kFilterOption = AV_OPT_SEARCH_CHILDREN;
constexpr std::size_t kLayoutTextBytes = 64;
constexpr double kSemitonesPerOctave = 12;

using FilterOptions = std::vector<std::pair<const char*, std::string>>;

// pan's settings that put the first channel, or the second, in both of two.
constexpr const char* kLeftInBoth = "stereo|c0=c0|c1=c0";
constexpr const char* kRightInBoth = "stereo|c0=c1|c1=c1";

// Rubber Band's settings for a song's mix with a voice in it. The formants (the spectral envelope
// that makes a voice sound like that voice, and an instrument like that instrument) stay where
// they are while the pitch moves, so that a voice a few semitones up does not sound small and a
// piano does not sound thin. The pitch is shifted by the method of highest quality rather than
// the cheaper one, since a video is made once and sung many times. The channels are processed
// together, so that a voice in the centre of the mix stays in the centre and in focus, where apart
// they drift in phase against each other. Transients stay crisp (the library's default), so that
// drums and plucked notes keep their attack; the smoother settings blur it for a gentler sound
// that suits pads rather than songs.
constexpr std::array<std::pair<const char*, const char*>, 4> kRubberBandSettings{{
    {"formant", "preserved"},
    {"pitchq", "quality"},
    {"channels", "together"},
    {"transients", "crisp"},
}};

Status check(int result) {
  if (result < 0) {
    return failed(av_failure(kChangeStep, result));
  }
  return {};
}

std::string layout_text(const AVChannelLayout& layout) {
  std::array<char, kLayoutTextBytes> text{};
  (void)av_channel_layout_describe(&layout, text.data(), text.size());
  return text.data();
}

// The frame's channel layout, or the usual one of its channel count where the order is unknown.
Result<AVChannelLayout> layout_of(const AVFrame& frame) {
  AVChannelLayout layout{};
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
  } else {
    TRY(check(av_channel_layout_copy(&layout, &frame.ch_layout)));
  }
  return layout;
}

// The settings of rubberband for `change`: the pitch as a ratio, 2^(semitones / 12), and the
// tempo as one. Set as numbers, not as text, which a locale could write otherwise.
Status set_stretch(AVFilterContext& stretcher, const SoundChange& change) {
  const double semitones = static_cast<double>(change.key_cents) / kCentsPerSemitone;
  TRY(check(av_opt_set_double(&stretcher, "pitch", std::exp2(semitones / kSemitonesPerOctave),
                              kFilterOption)));
  return check(av_opt_set_double(&stretcher, "tempo",
                                 static_cast<double>(change.tempo_thousandths) / kTempoScale,
                                 kFilterOption));
}

// A filter of FFmpeg's by name, in `graph`, with the settings `options` (name, value) and, for
// rubberband, those of `change`; initialised.
Result<AVFilterContext*> add_filter(const FilterLibrary& library, AVFilterGraph& graph,
                                    const char* name, const FilterOptions& options,
                                    const SoundChange* change = nullptr) {
  const AVFilter* filter = library.get_by_name(name);
  if (filter == nullptr) {
    return failed(Failure(kChangeStep, std::string("FFmpeg has no ") + name +
                                           " filter (Debian's libavfilter has it)"));
  }
  AVFilterContext* context = library.graph_alloc_filter(&graph, filter, name);
  if (context == nullptr) {
    return failed(Failure::out_of_memory(kChangeStep));
  }
  for (const auto& [option, value] : options) {
    TRY(check(av_opt_set(context, option, value.c_str(), kFilterOption)));
  }
  if (change != nullptr) {
    TRY(set_stretch(*context, *change));
  }
  TRY(check(library.init_str(context, nullptr)));
  return context;
}

}  // namespace

Result<std::unique_ptr<SoundFilter>> SoundFilter::make(const AVFrame& input,
                                                       const SoundChange& change) {
  const FilterLibrary& library = *TRY(filter_library());
  auto filter = std::unique_ptr<SoundFilter>(new SoundFilter(library));
  filter->format_ = input.format;
  filter->rate_ = input.sample_rate;
  filter->layout_ = TRY(layout_of(input));
  filter->graph_ = library.graph_alloc();
  if (filter->graph_ == nullptr) {
    return failed(Failure::out_of_memory(kChangeStep));
  }
  AVFilterGraph& graph = *filter->graph_;
  graph.nb_threads = 1;
  const char* format_name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(input.format));
  filter->source_ = TRY(add_filter(library, graph, "abuffer",
                                   {{"time_base", "1/" + std::to_string(input.sample_rate)},
                                    {"sample_rate", std::to_string(input.sample_rate)},
                                    {"sample_fmt", format_name != nullptr ? format_name : ""},
                                    {"channel_layout", layout_text(filter->layout_)}}));
  std::vector<AVFilterContext*> chain{filter->source_};
  if (change.channel != SoundChannel::both) {
    chain.push_back(TRY(
        add_filter(library, graph, "pan",
                   {{"args", change.channel == SoundChannel::left ? kLeftInBoth : kRightInBoth}})));
  }
  if (change.key_cents != 0 || change.tempo_thousandths != kTempoScale) {
    const FilterOptions settings(kRubberBandSettings.begin(), kRubberBandSettings.end());
    chain.push_back(TRY(add_filter(library, graph, "rubberband", settings, &change)));
  }
  filter->sink_ = TRY(add_filter(library, graph, "abuffersink", {}));
  chain.push_back(filter->sink_);
  for (std::size_t link = 0; link + 1 < chain.size(); ++link) {
    TRY(check(library.link(chain[link], 0, chain[link + 1], 0)));
  }
  TRY(check(library.graph_config(&graph, nullptr)));
  return filter;
}

SoundFilter::~SoundFilter() {
  library_.graph_free(&graph_);
  av_channel_layout_uninit(&layout_);
}

bool SoundFilter::takes(const AVFrame& frame) const {
  if (frame.format != format_ || frame.sample_rate != rate_) {
    return false;
  }
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    return frame.ch_layout.nb_channels == layout_.nb_channels;
  }
  return av_channel_layout_compare(&frame.ch_layout, &layout_) == 0;
}

Status SoundFilter::send(AVFrame* frame) {
  if (frame == nullptr) {
    return check(library_.buffersrc_add_frame_flags(source_, nullptr, 0));
  }
  // The graph counts the sound by its samples: whatever times the file gave, the frames follow
  // each other without a gap (the caller has filled the gaps).
  frame->pts = next_pts_;
  next_pts_ += frame->nb_samples;
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    av_channel_layout_uninit(&frame->ch_layout);
    TRY(check(av_channel_layout_copy(&frame->ch_layout, &layout_)));
  }
  return check(library_.buffersrc_add_frame_flags(source_, frame, 0));
}

Result<bool> SoundFilter::receive(AVFrame& frame) {
  const int got = library_.buffersink_get_frame(sink_, &frame);
  if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
    return false;
  }
  TRY(check(got));
  return true;
}

}  // namespace tilegrab
