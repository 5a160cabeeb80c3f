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
#include "input/sound_change.hpp"
#include "library/file_facts.hpp"
#include "library/program_name.hpp"
#include "library/progress_line.hpp"
#include "library/record_attribute.hpp"
#include "library/video_record.hpp"
#include "sound/audio_encoder.hpp"
#include "sound/audio_track.hpp"
#include "timeline/frame_clock.hpp"
#include "timeline/picture_layout.hpp"
#include "timeline/screen_timeline.hpp"
#include "video/encoding_stages.hpp"
#include "video/screen_picture.hpp"
#include "video/screen_sink.hpp"
#include "video/video_encoder.hpp"
#include "video/video_file.hpp"

namespace tilegrab {
namespace {

// Every screen comes with the pass at threshold 0: each hold is shown at its first pack.
constexpr std::uint64_t kEveryHold = 0;
constexpr StepName kAudioStep = "copy audio";
constexpr StepName kChangeStep = "change audio";
constexpr std::int64_t kBitsPerKilobit = 1000;
// The tag of the container that records how the song was changed: FFmpeg's generic name, which
// MP4 and MOV write as their comment (©cmt) and Matroska as COMMENT, and players show.
constexpr const char* kChangeTag = "comment";
constexpr StepName kRecordStep = "read song for its record";
constexpr char kMadeBy[] = "tilegrab-video " TILEGRAB_VERSION;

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

// The codec a sound is encoded in: where it changes, the container's usual one; else, and where
// the container has none, AAC.
AVCodecID codec_to_encode(const VideoFile& container, const SoundChange& change) {
  const AVCodecID usual = container.usual_sound_codec();
  return !change.changes_nothing() && usual != AV_CODEC_ID_NONE ? usual : AV_CODEC_ID_AAC;
}

// A sound of one channel has no other to take the place of: --channel asks for one of two.
Status check_channels(const AudioTrack& audio, const SoundChange& change) {
  if (change.channel != SoundChannel::both && audio.parameters().ch_layout.nb_channels < 2) {
    return failed(Failure(kChangeStep, "the sound has one channel; --channel " +
                                           std::string(sound_channel_word(change.channel)) +
                                           " takes one of two"));
  }
  return {};
}

// The sound as the container holds it: the track as it is; or encoded, where the container
// cannot hold it or the command line changes it. Says which sound was taken where the command
// line did not name it, and how it was encoded where it was.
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
  const SoundChange& change = request.sound_change;
  if (change.changes_nothing() && container.holds_sound(audio->parameters())) {
    return source->found ? print_line(line) : Status{};
  }
  const AVCodecID codec = audio->parameters().codec_id;
  const AVCodecID encoded_codec = codec_to_encode(container, change);
  if (!container.holds_codec(encoded_codec)) {
    return failed(Failure(kAudioStep, std::string("the container cannot hold ") +
                                          avcodec_get_name(codec) +
                                          " sound, nor AAC; .mp4, .mkv and .mov files hold both"));
  }
  if (Status channels = check_channels(*audio, change); !channels) {
    return failed(naming_sound(std::move(channels.error()), request, song, *source));
  }
  Result<AudioTrack> encoded =
      encode_sound(*audio, SoundEncoding{encoded_codec, container.wants_global_header(), change});
  if (!encoded) {
    return failed(naming_sound(std::move(encoded.error()), request, song, *source));
  }
  audio = std::move(*encoded);
  line += std::string(", ") + avcodec_get_name(codec);
  if (!change.changes_nothing()) {
    line += " with " + sound_change_description(change) + ",";
  }
  line += " encoded as " + encoded_codec_name(encoded_codec);
  if (const std::int64_t bits = audio->parameters().bit_rate; bits > 0) {
    line += " at " + std::to_string(bits / kBitsPerKilobit) + " kb/s";
  }
  return print_line(line);
}

// The facts of the file at `path` for the record, or none where it is no regular file or cannot
// be read: the song's own reading then says why, and a video without a record is one a folder
// run makes again.
std::optional<FileFacts> facts_for_record(const std::string& path) {
  Result<std::optional<FileFacts>> facts = file_facts(path, kRecordStep);
  return facts ? *std::move(facts) : std::nullopt;
}

// What the video is made from, where the song is a file whose facts could be had; each file's
// facts taken before it is read for the video, so that a file that changes after is seen to.
struct RecordSource {
  std::optional<FileFacts> song;
  RecordedSound sound = RecordedSound::none;
  std::optional<FileFacts> sound_file;
};

// The record, where there is one.
std::optional<VideoRecord> record_of(const VideoRequest& request, const RecordSource& source) {
  if (!source.song || (source.sound == RecordedSound::file && !source.sound_file)) {
    return std::nullopt;
  }
  return VideoRecord{kMadeBy, video_settings_text(request), *source.song, source.sound,
                     source.sound_file.value_or(FileFacts{})};
}

// The container's tags: the sound's; where the command line changes the song, that change as a
// comment, for players to show; and the record of what the video is made from.
SongTags video_tags(const std::optional<AudioTrack>& audio, const SoundChange& change,
                    const VideoFile& container, const std::optional<VideoRecord>& record) {
  SongTags tags = audio ? audio->tags() : SongTags{};
  if (!change.changes_nothing()) {
    tags.entries.emplace_back(kChangeTag, sound_change_text(change));
  }
  if (record) {
    tags.entries.emplace_back(container.record_tag(), record_text(*record));
  }
  return tags;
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
                   const std::optional<VideoRecord>& record, const PendingFile& output) {
  const FrameClock clock(request.frames_per_second,
                         packs_per_second_at(request.sound_change.tempo_thousandths));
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
  TRY(container->start(encoder->context(), audio ? &*audio : nullptr,
                       video_tags(audio, request.sound_change, *container, record)));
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
    RecordSource record_source;
    record_source.song = facts_for_record(request.input_path);
    OpenedSong opened = TRY(open_song(request.input_path.c_str(), OtherKinds::refuse,
                                      sound_named ? ZippedSound::leave : ZippedSound::read));
    Song& song = opened.song;
    const std::optional<SoundSource> source = sound_source(request, song);
    if (source) {
      record_source.sound = source->path ? RecordedSound::file : RecordedSound::in_zip;
      if (source->path) {
        record_source.sound_file = facts_for_record(*source->path);
      }
    }
    const std::optional<VideoRecord> record = record_of(request, record_source);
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
    Status written = write_video(request, song, opened.packs, source, audio, record, output);
    if (written) {
      // The record's quick copy, where the file system keeps one: the container's is read
      // without it.
      if (record) {
        (void)write_record_attribute(output.descriptor(), *record);
      }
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
