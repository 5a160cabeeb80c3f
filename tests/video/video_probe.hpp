// video_probe.hpp - what FFmpeg's own programs read from a video: frame times and pixels
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tilegrab::testing {

// The packets of a video's first video stream as ffprobe lists them, in file order: their
// presentation times in the stream's time base, num/den seconds a tick, and whether each is a
// keyframe.
struct StreamTicks {
  std::int64_t num = 0;
  std::int64_t den = 1;
  std::vector<std::int64_t> starts;
  std::vector<bool> keyframes;
};
StreamTicks stream_ticks(const std::string& video);

// The same with the times converted to packs (1/300 s, or 1/(300 F) s for a video made at tempo
// F, `tempo_thousandths` / 1000); a time that is no whole number of packs fails the test that
// reads it.
struct VideoTimes {
  std::vector<std::uint64_t> starts;     // each frame's presentation time
  std::vector<std::uint64_t> durations;  // each frame's duration
  std::vector<bool> keyframes;
};
VideoTimes video_times_in_packs(const std::string& video, std::uint32_t tempo_thousandths = 1000);

// The first frame that `ffmpeg -ss seconds -i video -frames:v 1` gives, the way thumbnailers and
// clip cutters seek, as RGB (empty when it gives none).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel

  // The pixel at (x, y), as red, green and blue.
  std::array<int, 3> at(int x, int y) const;
};
Picture picture_after_seek(const std::string& video, double seconds);

// The picture of a PNG file (a browser's screenshot), read with libpng, without the alpha
// channel if it has one.
Picture png_picture(const std::string& path);

// How far `picture`, which shows a 312 x 216 screen at `scale` times its size from its top left
// corner, is from the screen `snapshot` (312 x 216 RGB): the mean absolute difference of every
// channel of every picture pixel, 0 to 255.
double mean_difference(const Picture& picture, int scale,
                       const std::vector<std::uint8_t>& snapshot);

// The types of the top-level boxes of an MP4 or MOV file, in order ("ftyp", "moov", ...).
std::vector<std::string> top_level_boxes(const std::string& video);

// The container's tags as ffprobe prints them, "key=value" each, sorted.
std::vector<std::string> container_tags(const std::string& video);

// The container's duration and each stream's duration in seconds, as ffprobe prints them.
struct MediaDurations {
  double container = 0;
  double video = 0;
  double audio = -1;  // -1 without an audio stream
  std::string audio_codec;
};
MediaDurations media_durations(const std::string& video);

// The codec of the first audio stream of `video`, "" where it has none.
std::string sound_codec(const std::string& video);

// A hash of each stream's packets of `video`, as FFmpeg's streamhash muxer gives them: equal for
// two videos whose streams are, whatever their tags hold.
std::string stream_hashes(const std::string& video);

// The RGB pixels (312 x 216 x 3 bytes) of the frames with the given indexes in decoding order
// (ascending), decoded by ffmpeg from a lossless video.
std::vector<std::vector<std::uint8_t>> decoded_frames(const std::string& video,
                                                      const std::vector<std::size_t>& indexes);

// The RGB pixels of the frame on screen at `seconds` in a lossless video: the last one that
// starts at or before it, as ffmpeg picks it by the frames' times.
std::vector<std::uint8_t> frame_shown_at(const std::string& video, double seconds);

// Writes `seconds` of a 440 Hz tone as MP3 (or, with `format` "wav", as PCM) to `path`, with
// the ID3 tags `tags` ("title=...") if any.
void write_tone(const std::string& path, double seconds, const std::string& format = "mp3",
                const std::vector<std::string>& tags = {});

// Writes `seconds` of a tone of `left_hz` on the left channel and one of `right_hz` on the right
// as 16-bit WAV at 44.1 kHz, with the tags `tags` ("title=...") if any.
void write_stereo_tones(const std::string& path, double seconds, double left_hz, double right_hz,
                        const std::vector<std::string>& tags = {});

// The first sound of `file` as ffmpeg decodes it, each channel's samples at `rate` a second.
std::vector<std::vector<float>> decoded_channels(const std::string& file, int rate);

// The power of the frequency `hz` in `samples` (at `rate` a second), as a Goertzel filter reads
// it: the square of the magnitude of that one term of the Fourier transform.
double tone_power(const std::vector<float>& samples, int rate, double hz);

// The frequency from `low_hz` to `high_hz` of the most power in `samples`, to a hundredth of a
// hertz: for a tone, its frequency.
double strongest_frequency(const std::vector<float>& samples, int rate, double low_hz,
                           double high_hz);

// Writes `seconds` of silence with one click at exactly `click_second` as MP3.
void write_click_track(const std::string& path, double seconds, double click_second);

// Where a sound's times count from: 0, as a player counts a video's; or the file's own start,
// its earliest time stamp, as the sound copied into a video is moved to start with the first pack.
enum class SoundOrigin { TimeZero, FileStart };

// The time in seconds of the loudest sample of the first sound of `file` (a video or a sound
// file), as ffmpeg decodes it at 48 kHz, from `origin`.
double loudest_sample_second(const std::string& file, SoundOrigin origin = SoundOrigin::TimeZero);

// The pixels of tilegrab's snapshot of `song` after `packs` packs, read with libpng.
std::vector<std::uint8_t> snapshot_pixels(const std::string& song, std::uint64_t packs,
                                          const std::string& mode = "cdg");

// The first packs of the holds that tilegrab writes as held frames at threshold 0: every screen
// that differs from the one before it, save the final hold's.
std::vector<std::uint64_t> held_frame_starts(const std::string& song, const std::string& mode);

// The names in `folder`, hidden ones included, sorted.
std::vector<std::string> folder_entries(const std::string& folder);

}  // namespace tilegrab::testing
