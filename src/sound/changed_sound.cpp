// changed_sound.cpp - decoded sound in another key, tempo or channel: FFmpeg's pan and rubberband
// filters, the parts of the sound shifted side by side on threads of their own
#include "sound/changed_sound.hpp"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "common/interrupt_signals.hpp"
#include "pipeline/read_ahead.hpp"

namespace tilegrab {
namespace {

constexpr StepName kChangeStep = "change audio";
constexpr double kSemitonesPerOctave = 12;
// Frames a part makes ahead of the join at most: some seconds of sound from Rubber Band.
constexpr std::size_t kFramesAhead = 64;

// Rubber Band's settings for a song's mix with a voice in it. The formants (the spectral envelope
// that makes a voice sound like that voice, and an instrument like that instrument) stay where
// they are while the pitch moves, so that a voice a few semitones up does not sound small and a
// piano does not sound thin. The pitch is shifted by the method of highest quality rather than
// the cheaper one, since a video is made once and sung many times. Transients are "mixed": the
// phases are reset at a transient only above the range of musical fundamentals, so that drums
// keep their attack where it is heard while the notes below hold their pitch. With "crisp", the
// library's default, resets in that range put a held note up to 0.45 % (8 cents) off its key,
// 221 Hz for 220, which a singer hears; "smooth" blurs the drums. The window is the standard one,
// for music of every kind, neither the short one for speech nor the long one for sustained notes
// alone. Each part is one channel, so how Rubber Band handles two does not arise; the split into
// middle and sides above keeps the voice whole, as its joint processing of two channels would.
constexpr std::array<std::pair<const char*, const char*>, 4> kRubberBandSettings{{
    {"formant", "preserved"},
    {"pitchq", "quality"},
    {"transients", "mixed"},
    {"window", "standard"},
}};

// pan's settings: a channel picked, in both of two or alone; the middle and the sides of two
// channels; and the two put back from the middle and the sides.
constexpr const char* kLeftInBoth = "stereo|c0=c0|c1=c0";
constexpr const char* kRightInBoth = "stereo|c0=c1|c1=c1";
constexpr const char* kLeftAlone = "mono|c0=c0";
constexpr const char* kRightAlone = "mono|c0=c1";
constexpr const char* kOneInBoth = "stereo|c0=c0|c1=c0";
constexpr const char* kMiddle = "mono|c0=0.5*c0+0.5*c1";
constexpr const char* kSides = "mono|c0=0.5*c0-0.5*c1";
constexpr const char* kMiddleAndSides = "stereo|c0=c0+c1|c1=c0-c1";

FilterStep pan(const char* settings) {
  return {"pan", {{"args", settings}}, {}};
}

// The pitch as a ratio, 2^(semitones / 12), and the tempo as one.
FilterStep stretch(const SoundChange& change) {
  FilterStep step{"rubberband", {}, {}};
  step.words.assign(kRubberBandSettings.begin(), kRubberBandSettings.end());
  const double semitones = static_cast<double>(change.key_cents) / kCentsPerSemitone;
  step.numbers = {{"pitch", std::exp2(semitones / kSemitonesPerOctave)},
                  {"tempo", static_cast<double>(change.tempo_thousandths) / kTempoScale}};
  return step;
}

// Planar float at `rate`, whatever the graph's frames were, so that the parts come out alike
// even where the sound's format changes midway.
FilterStep planar_float_at(int rate) {
  return {"aformat", {{"sample_fmts", "fltp"}, {"sample_rates", std::to_string(rate)}}, {}};
}

FilterStep two_channels() {
  return {"aformat", {{"channel_layouts", "stereo"}}, {}};
}

Result<FrameHandle> new_frame() {
  FrameHandle frame(av_frame_alloc());
  if (!frame) {
    return failed(Failure::out_of_memory(kChangeStep));
  }
  return frame;
}

}  // namespace

// The decoded frames for one reader or more, each given every frame in order: a frame is decoded
// once, when the first reader comes to it, and kept until the last has taken it.
class SharedFrames {
 public:
  SharedFrames(std::unique_ptr<DecodedSound> decoded, std::size_t readers)
      : decoded_(std::move(decoded)), taken_(readers, 0) {}

  // Reader `reader`'s next frame (a reference of its own), none after the last.
  Result<std::optional<FrameHandle>> next(std::size_t reader) {
    const std::lock_guard lock(mutex_);
    while (taken_[reader] - first_ >= frames_.size()) {
      if (failure_) {
        return failed(*failure_);
      }
      if (ended_) {
        return std::optional<FrameHandle>();
      }
      Result<std::optional<FrameHandle>> decoded = decoded_->next();
      if (!decoded) {
        failure_ = std::move(decoded.error());
      } else if (!*decoded) {
        ended_ = true;
      } else {
        frames_.push_back(std::move(**decoded));
      }
    }
    FrameHandle frame(av_frame_clone(frames_[taken_[reader] - first_].get()));
    if (!frame) {
      return failed(Failure::out_of_memory(kChangeStep));
    }
    ++taken_[reader];
    while (!frames_.empty() && *std::min_element(taken_.begin(), taken_.end()) > first_) {
      frames_.pop_front();
      ++first_;
    }
    return std::optional<FrameHandle>(std::move(frame));
  }

  std::optional<std::int64_t> start() const {
    const std::lock_guard lock(mutex_);
    return decoded_->start();
  }
  AVRational time_base() const { return decoded_->time_base(); }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<DecodedSound> decoded_;
  std::deque<FrameHandle> frames_;  // not yet taken by every reader
  std::uint64_t first_ = 0;         // the number of the first of them
  std::vector<std::uint64_t> taken_;
  bool ended_ = false;
  std::optional<Failure> failure_;
};

// The frames of a source through a chain of filters: a graph for the source's shape, made again
// where that changes midway once the one before has given all it holds.
class FilteredFrames {
 public:
  using Source = std::function<Result<std::optional<FrameHandle>>()>;

  FilteredFrames(Source source, std::vector<FilterStep> steps)
      : source_(std::move(source)), steps_(std::move(steps)) {}

  Result<std::optional<FrameHandle>> next() {
    while (true) {
      if (!ready_.empty()) {
        FrameHandle frame = std::move(ready_.front());
        ready_.pop_front();
        return std::optional<FrameHandle>(std::move(frame));
      }
      if (graph_) {
        FrameHandle frame = TRY(new_frame());
        if (TRY(graph_->receive(*frame))) {
          return std::optional<FrameHandle>(std::move(frame));
        }
      }
      if (ended_) {
        return std::optional<FrameHandle>();
      }
      TRY(check_interrupted());
      std::optional<FrameHandle> frame = TRY(source_());
      if (!frame) {
        ended_ = true;
        if (graph_) {
          TRY(graph_->send(nullptr));
        }
        continue;
      }
      if (const SoundShape shape = shape_of(**frame); !graph_ || !(graph_->shape() == shape)) {
        TRY(drain());
        graph_ = TRY(SoundFilter::make(shape, steps_));
      }
      TRY(graph_->send(frame->get()));
    }
  }

 private:
  // What the graph still holds, to be given before the frames of the next one.
  Status drain() {
    if (!graph_) {
      return {};
    }
    TRY(graph_->send(nullptr));
    while (true) {
      FrameHandle frame = TRY(new_frame());
      if (!TRY(graph_->receive(*frame))) {
        return {};
      }
      ready_.push_back(std::move(frame));
    }
  }

  Source source_;
  std::vector<FilterStep> steps_;
  std::unique_ptr<SoundFilter> graph_;
  std::deque<FrameHandle> ready_;
  bool ended_ = false;
};

// One part of the sound through its filters on a thread of its own, kFramesAhead at most ahead.
class ShiftedPart {
 public:
  ShiftedPart(const std::shared_ptr<SharedFrames>& frames, std::size_t reader,
              std::vector<FilterStep> steps)
      : filtered_([frames, reader] { return frames->next(reader); }, std::move(steps)),
        ahead_([this] { return filtered_.next(); }, kFramesAhead) {}

  Result<std::optional<FrameHandle>> next() { return ahead_.next(); }

 private:
  FilteredFrames filtered_;
  ReadAhead<FrameHandle> ahead_;  // last: its thread stops before what it reads goes
};

Result<std::unique_ptr<ChangedSound>> ChangedSound::make(std::unique_ptr<DecodedSound> decoded,
                                                         const SoundChange& change, int channels) {
  auto sound = std::unique_ptr<ChangedSound>(new ChangedSound());
  const int rate = decoded->sample_rate();
  const bool stretched = change.key_cents != 0 || change.tempo_thousandths != kTempoScale;
  const bool left = change.channel == SoundChannel::left;
  std::vector<std::vector<FilterStep>> parts;
  if (!stretched) {
    sound->frames_ = std::make_shared<SharedFrames>(std::move(decoded), 1);
    sound->picked_ = std::make_unique<FilteredFrames>(
        [frames = sound->frames_] { return frames->next(0); },
        std::vector<FilterStep>{pan(left ? kLeftInBoth : kRightInBoth)});
    return sound;
  }
  if (channels < 2) {
    parts.push_back({stretch(change), planar_float_at(rate)});
  } else if (change.channel != SoundChannel::both) {
    parts.push_back({pan(left ? kLeftAlone : kRightAlone), stretch(change), pan(kOneInBoth),
                     planar_float_at(rate)});
  } else {
    for (const char* part : {kMiddle, kSides}) {
      std::vector<FilterStep> steps;
      if (channels > 2) {
        steps.push_back(two_channels());
      }
      steps.insert(steps.end(), {pan(part), stretch(change), planar_float_at(rate)});
      parts.push_back(std::move(steps));
    }
    const SoundShape one_part{AV_SAMPLE_FMT_FLTP, rate, "mono"};
    const std::array<FilterStep, 1> put_back{pan(kMiddleAndSides)};
    sound->join_ = TRY(SoundFilter::make(one_part, put_back, parts.size()));
    sound->joined_ = TRY(new_frame());
    sound->joined_samples_.assign(parts.size(), 0);
    sound->part_ended_.assign(parts.size(), false);
  }
  sound->frames_ = std::make_shared<SharedFrames>(std::move(decoded), parts.size());
  for (std::size_t part = 0; part < parts.size(); ++part) {
    sound->parts_.push_back(
        std::make_unique<ShiftedPart>(sound->frames_, part, std::move(parts[part])));
  }
  return sound;
}

ChangedSound::~ChangedSound() = default;

Result<std::optional<FrameHandle>> ChangedSound::next() {
  if (picked_) {
    return picked_->next();
  }
  if (!join_) {
    return parts_.front()->next();
  }
  while (true) {
    if (TRY(join_->receive(*joined_))) {
      FrameHandle frame = std::exchange(joined_, TRY(new_frame()));
      return std::optional<FrameHandle>(std::move(frame));
    }
    if (ended_) {
      return std::optional<FrameHandle>();
    }
    TRY(feed_join());
  }
}

Status ChangedSound::feed_join() {
  std::optional<std::size_t> behind;
  for (std::size_t part = 0; part < parts_.size(); ++part) {
    if (!part_ended_[part] && (!behind || joined_samples_[part] < joined_samples_[*behind])) {
      behind = part;
    }
  }
  if (!behind) {
    ended_ = true;
    return {};
  }
  std::optional<FrameHandle> frame = TRY(parts_[*behind]->next());
  if (!frame) {
    part_ended_[*behind] = true;
    return join_->send(nullptr, *behind);
  }
  joined_samples_[*behind] += (*frame)->nb_samples;
  return join_->send(frame->get(), *behind);
}

std::optional<std::int64_t> ChangedSound::start() const {
  return frames_->start();
}

AVRational ChangedSound::time_base() const {
  return frames_->time_base();
}

}  // namespace tilegrab
