// make_video.cpp - one song to one video: the whole run of tilegrab-video
//
// The video is made with FFmpeg's libraries rather than by driving the ffmpeg program. A pipe of
// raw frames into the program carries no time stamps: it would have to carry one frame per pack
// (9 GB for a song of 150 s) for FFmpeg to drop the repeats, and on such a song that alone,
// before any encoding, took three times as long as this whole run. Held frames written as files
// with a concat list took 2.35 times as long. Here every screen's frame gets its first pack as
// its time stamp, nothing is written but the video, and no path is ever given to FFmpeg to open.
#include "video/make_video.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/file_hint.hpp"
#include "common/out_of_memory.hpp"
#include "decoder/pack.hpp"
#include "holds/hold_pass.hpp"
#include "input/song_source.hpp"
#include "video/audio_track.hpp"
#include "video/picture_layout.hpp"
#include "video/progress_line.hpp"
#include "video/screen_sink.hpp"
#include "video/screen_timeline.hpp"
#include "video/temporary_output.hpp"
#include "video/video_encoder.hpp"
#include "video/video_file.hpp"

namespace tilegrab {
namespace {

// Every screen comes with the pass at threshold 0: each hold is shown at its first pack.
constexpr std::uint64_t kEveryHold = 0;

// The sound --audio names, else the one of a zipped song, read from memory.
Result<std::optional<AudioTrack>> load_audio(const VideoRequest& request, Song& song) {
  if (request.audio_path) {
    Result<AudioTrack> audio = AudioTrack::read(*request.audio_path);
    if (!audio) {
      return failed(naming_audio(std::move(audio.error()), *request.audio_path));
    }
    return std::optional<AudioTrack>(std::move(*audio));
  }
  if (song.sound) {
    SoundMember& sound = *song.sound;
    Result<AudioTrack> audio =
        AudioTrack::read(SoundBytes{sound.name, std::move(sound.bytes), song.identity});
    if (!audio) {
      return failed(naming_audio_member(std::move(audio.error()), request.input_path, sound.name));
    }
    return std::optional<AudioTrack>(std::move(*audio));
  }
  return std::optional<AudioTrack>();
}

PictureLayout layout_for(const VideoRequest& request) {
  if (request.quality == VideoQuality::Lossless) {
    return PictureLayout::screen();
  }
  return request.height ? PictureLayout::wide(*request.height) : PictureLayout::doubled();
}

// Encodes and writes the whole video into `output`'s descriptor.
Status write_video(const VideoRequest& request, const Song& song, std::optional<AudioTrack>& audio,
                   TemporaryOutput& output) {
  const FrameClock clock(request.frames_per_second);
  const std::uint64_t packs = pack_count(song.bytes);
  const std::uint64_t end = std::max(packs, audio ? audio->end_pack() : 0);
  if (clock.frame_count(end) == 0) {
    return failed(naming_input(Failure::message("the video would have no frame: the song has no "
                                                "packs and no sound"),
                               request.input_path));
  }
  const std::unique_ptr<VideoFile> container =
      TRY(VideoFile::open(request.output_path, output.descriptor()));
  const std::unique_ptr<VideoEncoder> encoder = TRY(VideoEncoder::open(
      request.quality, clock, layout_for(request), container->wants_global_header()));
  TRY(container->start(encoder->context(), audio ? &*audio : nullptr));
  ScreenTimeline timeline(
      clock, *encoder, [&container](AVPacket& packet) { return container->write_video(packet); });
  ProgressLine progress(end);
  ScreenSink sink(request.mode, timeline, progress);
  Status written = run_hold_pass(song.bytes, request.mode, kEveryHold, sink);
  if (written) {
    written = timeline.finish(end);
  }
  if (written) {
    written = container->finish();
  }
  if (Status cleared = progress.clear(); written && !cleared) {
    return cleared;
  }
  return written;
}

}  // namespace

Status make_video(const VideoRequest& request) {
  return with_memory_of("make video", [&]() -> Status {
    // A zip's own sound is read only where --audio names none.
    Song song = TRY(load_song(request.input_path.c_str(), OtherKinds::refuse,
                              request.audio_path ? ZippedSound::leave : ZippedSound::read));
    std::optional<AudioTrack> audio = TRY(load_audio(request, song));
    std::vector<FileIdentity> inputs{song.identity};
    if (audio) {
      inputs.push_back(audio->identity());
    }
    Result<TemporaryOutput> output = TemporaryOutput::create(request.output_path, inputs);
    if (!output) {
      return failed(naming_output(std::move(output.error()), request.output_path));
    }
    Status written = write_video(request, song, audio, *output);
    if (written) {
      written = output->commit();
    }
    if (!written && written.error().hint().empty()) {
      return failed(naming_output(std::move(written.error()), request.output_path));
    }
    return written;
  });
}

}  // namespace tilegrab
