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
#include <span>
#include <utility>
#include <vector>

#include "common/file_hint.hpp"
#include "common/out_of_memory.hpp"
#include "common/quoted_path.hpp"
#include "common/standard_error.hpp"
#include "decoder/pack.hpp"
#include "files/whole_files.hpp"
#include "holds/hold_pass.hpp"
#include "input/song_source.hpp"
#include "input/sound_beside.hpp"
#include "library/program_name.hpp"
#include "library/progress_line.hpp"
#include "video/audio_encoder.hpp"
#include "video/audio_track.hpp"
#include "video/encoding_stages.hpp"
#include "video/picture_layout.hpp"
#include "video/screen_picture.hpp"
#include "video/screen_sink.hpp"
#include "video/screen_timeline.hpp"
#include "video/video_encoder.hpp"
#include "video/video_file.hpp"

namespace tilegrab {
namespace {

// Every screen comes with the pass at threshold 0: each hold is shown at its first pack.
constexpr std::uint64_t kEveryHold = 0;
constexpr StepName kAudioStep = "copy audio";
constexpr std::int64_t kBitsPerKilobit = 1000;

// Where the song's sound comes from, and whether it was found rather than named.
struct SoundSource {
  std::optional<std::string> path;  // a file; none for the sound member of a zipped song
  bool found = false;
};

// --audio's file; none with --no-audio; else a zipped song's own sound, or the one beside the
// song.
std::optional<SoundSource> sound_source(const VideoRequest& request, const Song& song) {
  if (request.audio_path) {
    return SoundSource{*request.audio_path};
  }
  if (request.no_audio) {
    return std::nullopt;
  }
  if (song.sound) {
    return SoundSource{std::nullopt, true};
  }
  std::optional<std::string> beside = sound_beside(request.input_path, request.output_path);
  if (!beside) {
    return std::nullopt;
  }
  return SoundSource{*std::move(beside), true};
}

// `failure` with the hint that names the sound: its file, or the zip and the member.
Failure naming_sound(Failure failure, const VideoRequest& request, const Song& song,
                     const SoundSource& source) {
  if (source.path) {
    return naming_audio(std::move(failure), *source.path);
  }
  return naming_audio_member(std::move(failure), request.input_path, song.sound->name);
}

// The sound's file read, or the zip's member read from memory.
Result<std::optional<AudioTrack>> load_audio(const VideoRequest& request, Song& song,
                                             const std::optional<SoundSource>& source) {
  if (!source) {
    return std::optional<AudioTrack>();
  }
  Result<AudioTrack> audio =
      source->path ? AudioTrack::read(*source->path)
                   : AudioTrack::read(
                         SoundBytes{song.sound->name, std::move(song.sound->bytes), song.identity});
  if (!audio) {
    return failed(naming_sound(std::move(audio.error()), request, song, *source));
  }
  return std::optional<AudioTrack>(std::move(*audio));
}

// The sound as the container holds it: the track as it is, or encoded as AAC. Says which sound
// was taken where the command line did not name it, and that it was encoded where it was.
Status fit_sound_to(const VideoFile& container, const VideoRequest& request, const Song& song,
                    const std::optional<SoundSource>& source, std::optional<AudioTrack>& audio) {
  if (!audio) {
    return {};
  }
  std::string line = std::string(kVideoLinePrefix) + "sound from ";
  if (source->path) {
    append_quoted_path(line, *source->path);
  } else {
    append_quoted_path(line, song.sound->name);
    line += " in ";
    append_quoted_path(line, request.input_path);
  }
  const AVCodecID codec = audio->parameters().codec_id;
  if (!container.holds_sound(audio->parameters())) {
    if (!container.holds_codec(AV_CODEC_ID_AAC)) {
      return failed(
          Failure(kAudioStep, std::string("the container cannot hold ") + avcodec_get_name(codec) +
                                  " sound, nor AAC; .mp4, .mkv and .mov files hold both"));
    }
    Result<AudioTrack> encoded = encode_as_aac(*audio, container.wants_global_header());
    if (!encoded) {
      return failed(naming_sound(std::move(encoded.error()), request, song, *source));
    }
    audio = std::move(*encoded);
    return print_line(line + ", " + avcodec_get_name(codec) + " encoded as AAC at " +
                      std::to_string(kAacBitRate / kBitsPerKilobit) + " kb/s");
  }
  return source->found ? print_line(line) : Status{};
}

PictureLayout layout_for(const VideoRequest& request) {
  if (request.quality == VideoQuality::Lossless) {
    return PictureLayout::screen();
  }
  return request.height ? PictureLayout::wide(*request.height) : PictureLayout::doubled();
}

// Encodes and writes the whole video into `output`'s descriptor.
Status write_video(const VideoRequest& request, const Song& song, SongPacks& packs,
                   const std::optional<SoundSource>& source, std::optional<AudioTrack>& audio,
                   const PendingFile& output) {
  const FrameClock clock(request.frames_per_second);
  const std::uint64_t end = std::max(packs.count(), audio ? audio->end_pack() : 0);
  if (clock.frame_count(end) == 0) {
    return failed(naming_input(Failure::message("the video would have no frame: the song has no "
                                                "packs and no sound"),
                               request.input_path));
  }
  const std::unique_ptr<VideoFile> container =
      TRY(VideoFile::open(request.output_path, output.descriptor()));
  TRY(fit_sound_to(*container, request, song, source, audio));
  ScreenPicture painter = TRY(ScreenPicture::make(request.quality, layout_for(request)));
  const std::unique_ptr<VideoEncoder> encoder =
      TRY(VideoEncoder::open(request.quality, clock, painter, container->wants_global_header()));
  TRY(container->start(encoder->context(), audio ? &*audio : nullptr));
  const PacketSink sink = [&container](AVPacket& packet) { return container->write_video(packet); };
  const std::unique_ptr<EncodingStages> frames = TRY(EncodingStages::make(*encoder, painter, sink));
  ScreenTimeline timeline(clock, *frames);
  ProgressLine progress(end);
  ScreenSink screens(request.mode, timeline, progress);
  // Each piece read as the pass comes to it; the video's length was set from the count checked
  // before the first was read.
  Status written = frames->run([&]() -> Status {
    TRY(run_hold_pass<ScreenSink>([&packs] { return packs.next(); }, packs.count(), request.mode,
                                  kEveryHold, screens));
    return timeline.finish(end);
  });
  if (written) {
    written = encoder->finish(sink);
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

Result<std::optional<VideoSound>> make_video(const VideoRequest& request) {
  return with_memory_of("make video", [&]() -> Result<std::optional<VideoSound>> {
    // A zip's own sound is read only where the command line names none and asks for one.
    const bool sound_named = request.audio_path || request.no_audio;
    OpenedSong opened = TRY(open_song(request.input_path.c_str(), OtherKinds::refuse,
                                      sound_named ? ZippedSound::leave : ZippedSound::read));
    Song& song = opened.song;
    const std::optional<SoundSource> source = sound_source(request, song);
    std::optional<AudioTrack> audio = TRY(load_audio(request, song, source));
    std::vector<FileIdentity> inputs{song.identity};
    if (audio) {
      inputs.push_back(audio->identity());
    }
    // The video is flushed to the disk before it gets its name: a library of videos is made
    // once and kept for years.
    WholeFiles files(Durability::each_file);
    PendingFile output;
    if (Status created = files.open(request.output_path.c_str(), inputs, Access::read_back, output);
        !created) {
      return failed(naming_output(std::move(created.error()), request.output_path));
    }
    Status written = write_video(request, song, opened.packs, source, audio, output);
    if (written) {
      written = files.commit(output, kWriteVideoStep);
    }
    if (!written) {
      if (written.error().hint().empty()) {
        return failed(naming_output(std::move(written.error()), request.output_path));
      }
      return failed(std::move(written.error()));
    }
    if (!audio) {
      return std::optional<VideoSound>();
    }
    return source->path ? VideoSound{*source->path, false} : VideoSound{song.sound->name, true};
  });
}

}  // namespace tilegrab
