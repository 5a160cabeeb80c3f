// video_probe.cpp - what FFmpeg's own programs read from a video: frame times and pixels
#include "video/video_probe.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "render/frame_image.hpp"
#include "support/png_reader.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace tilegrab::testing {
namespace {

// A pack is 1/300 s at the unchanged tempo. A tempo of 1250 thousandths makes it 1/375 s, because
// ticks_to_packs multiplies this rate by tempo / kTempoScale.
constexpr std::int64_t kPacksPerSecond = 300;
constexpr std::int64_t kTempoScale = 1000;
constexpr int kAudioRate = 48000;

// Turns a non-zero exit into an exception carrying the program's own error text, so callers can
// parse stdout_text without looking at the status first.
RunResult run_checked(const std::string& program, const std::vector<std::string>& arguments) {
  RunResult result = run_program(program, arguments);
  if (result.exit_status != 0) {
    throw std::runtime_error(program + " failed: " + result.stderr_text);
  }
  return result;
}

// Blank lines are dropped, so the number parsers below are not handed an empty string. Empty text
// gives an empty vector, on which a caller's .at(0) throws.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

// `value` ticks of num/den seconds in packs of 1/(300 F) s, F = tempo / 1000; the test fails
// unless it is a whole number.
std::uint64_t ticks_to_packs(std::int64_t value, std::int64_t num, std::int64_t den,
                             std::int64_t tempo) {
  // Everything is multiplied before the one division, so the result is exact. 512 ticks of 1/15360
  // s at tempo 1000 give 153600000, and divided by 15360000 that is 10 packs. The product has to
  // fit in 64 bits.
  const std::int64_t scaled = value * num * kPacksPerSecond * tempo;
  // The expectation is not fatal: after a remainder the caller still gets the quotient, rounded
  // toward zero, and the test goes on to report its other differences.
  EXPECT_EQ(scaled % (den * kTempoScale), 0)
      << value << " x " << num << "/" << den << " s is no whole pack";
  return static_cast<std::uint64_t>(scaled / (den * kTempoScale));
}

}  // namespace

StreamTicks stream_ticks(const std::string& video) {
  const std::string base =
      lines_of(run_checked("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=time_base", "-of", "csv=p=0", video})
                   .stdout_text)
          .at(0);
  StreamTicks ticks;
  // The time base is printed as a fraction, so "1/15360" is cut at the slash into num 1 and den
  // 15360.
  ticks.num = std::stoll(base.substr(0, base.find('/')));
  ticks.den = std::stoll(base.substr(base.find('/') + 1));
  const RunResult packets =
      run_checked("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "packet=pts,flags", "-of", "csv=p=0", video});
  for (const std::string& line : lines_of(packets.stdout_text)) {
    // pts,flags ("K_" for a keyframe)
    const std::size_t comma = line.find(',');
    // A line "512,K__" gives start 512 and a keyframe. A packet without a time stamp is printed as
    // N/A, on which stoll throws.
    ticks.starts.push_back(std::stoll(line.substr(0, comma)));
    ticks.keyframes.push_back(line.find('K', comma) != std::string::npos);
  }
  return ticks;
}

// Starts and durations come from separate ffprobe runs over the same packets, so the same index in
// each vector means the same packet. The order is the file's; nothing is sorted by time here.
VideoTimes video_times_in_packs(const std::string& video, std::uint32_t tempo_thousandths) {
  const StreamTicks ticks = stream_ticks(video);
  const RunResult packets =
      run_checked("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "packet=duration", "-of", "csv=p=0", video});
  VideoTimes times;
  times.keyframes = ticks.keyframes;
  for (const std::int64_t start : ticks.starts) {
    times.starts.push_back(ticks_to_packs(start, ticks.num, ticks.den, tempo_thousandths));
  }
  for (const std::string& line : lines_of(packets.stdout_text)) {
    times.durations.push_back(
        ticks_to_packs(std::stoll(line), ticks.num, ticks.den, tempo_thousandths));
  }
  return times;
}

std::array<int, 3> Picture::at(int x, int y) const {
  // Rows lie one after another without padding: in a picture 10 wide, (2, 1) is pixel 12 and
  // starts at byte 36. x has to stay below width, since a larger one names a pixel of a later row;
  // an offset beyond the data throws.
  const std::size_t offset = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x));
  return {rgb.at(offset), rgb.at(offset + 1), rgb.at(offset + 2)};
}

Picture picture_after_seek(const std::string& video, double seconds) {
  std::ostringstream at;
  // Fixed notation writes small times as plain decimals; the stream's default would turn 0.00001
  // into 1e-05.
  at << std::fixed << std::setprecision(6) << seconds;
  const std::string size =
      lines_of(run_checked("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=width,height", "-of", "csv=p=0", video})
                   .stdout_text)
          .at(0);
  Picture picture;
  picture.width = std::stoi(size.substr(0, size.find(',')));
  picture.height = std::stoi(size.substr(size.find(',') + 1));
  const TempDir dir;
  const std::string raw = dir.file("frame.rgb");
  // -ss stands before -i, which makes it a seek in the input rather than a decode and discard from
  // the start. Raw rgb24 output has no header, so the file's bytes are the picture's rgb as they
  // are.
  run_checked("ffmpeg", {"-nostdin", "-v", "error", "-ss", at.str(), "-i", video, "-map", "0:v:0",
                         "-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", raw});
  // A seek past the last frame may leave no file. The picture then keeps the video's width and
  // height with an empty rgb, and at() throws on it.
  picture.rgb = file_exists(raw) ? read_file(raw) : std::vector<std::uint8_t>{};
  return picture;
}

Picture png_picture(const std::string& path) {
  const DecodedPng png = read_png(path);
  Picture picture;
  picture.width = static_cast<int>(png.width);
  picture.height = static_cast<int>(png.height);
  // The channel count follows from the data: a 2 x 1 image of 8 bytes has 4 channels, so the loop
  // starts at bytes 0 and 4 and copies 0-2 and 4-6, leaving out the alpha. The image needs at
  // least one pixel and three channels.
  const std::size_t channels = png.pixels.size() / (png.width * png.height);
  for (std::size_t at = 0; at < png.pixels.size(); at += channels) {
    picture.rgb.insert(picture.rgb.end(), png.pixels.begin() + static_cast<std::ptrdiff_t>(at),
                       png.pixels.begin() + static_cast<std::ptrdiff_t>(at + 3));
  }
  return picture;
}

double mean_difference(const Picture& picture, int scale,
                       const std::vector<std::uint8_t>& snapshot) {
  std::uint64_t total = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::array<int, 3> shown = picture.at(x, y);
      // Integer division maps each scale x scale block to one screen pixel: at scale 2, picture
      // pixels (4, 6) to (5, 7) all read screen pixel (2, 3). The picture must be no larger than
      // the screen times scale.
      const std::size_t offset = 3 * (static_cast<std::size_t>(y / scale) * kFrameWidth +
                                      static_cast<std::size_t>(x / scale));
      for (std::size_t channel = 0; channel < 3; ++channel) {
        total +=
            static_cast<std::uint64_t>(std::abs(shown[channel] - snapshot.at(offset + channel)));
      }
    }
  }
  // The divisor counts channels, not pixels, which keeps the mean within 0 to 255. A picture
  // without pixels would divide zero by zero.
  return static_cast<double>(total) /
         (3.0 * static_cast<double>(picture.width) * static_cast<double>(picture.height));
}

// Walks from box to box by their sizes without looking inside them. A box starts with a 32-bit
// big-endian size, which counts the header too, and a four-character type.
std::vector<std::string> top_level_boxes(const std::string& video) {
  const std::vector<std::uint8_t> bytes = read_file(video);
  std::vector<std::string> boxes;
  constexpr std::size_t kHeader = 8;
  constexpr std::uint64_t kLargeSize = 1;  // the size follows as 64 bits
  for (std::size_t at = 0; at + kHeader <= bytes.size();) {
    std::uint64_t size = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // The first byte is the highest: 00 00 00 20 in hexadecimal gives 32, so the next box starts
      // 32 bytes on.
      size = size << 8 | bytes[at + k];
    }
    boxes.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + kHeader));
    // The 64-bit size sits right after the type and replaces the marker 1. If the file ends before
    // it, size stays 1 and the check below ends the walk.
    if (size == kLargeSize && at + 2 * kHeader <= bytes.size()) {
      size = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        size = size << 8 | bytes[at + kHeader + k];
      }
    }
    // The type is already in the list, so a last box of open length is still reported. Stopping
    // here also keeps the loop from standing still on a size of 0.
    if (size < kHeader) {  // 0: to the end of the file
      break;
    }
    at += static_cast<std::size_t>(size);
  }
  return boxes;
}

std::vector<std::string> container_tags(const std::string& video) {
  const RunResult tags = run_checked(
      "ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", video});
  std::vector<std::string> lines;
  // Only the text up to the first colon is cut off, so a colon within a value stays:
  // "TAG:title=A:B" becomes "title=A:B".
  for (const std::string& line : lines_of(tags.stdout_text)) {
    // TAG:key=value
    lines.push_back(line.substr(line.find(':') + 1));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// -c copy hashes the encoded packets without decoding them, so two different encodings of the same
// pictures give different hashes.
std::string stream_hashes(const std::string& video) {
  return run_checked("ffmpeg", {"-v", "error", "-i", video, "-map", "0", "-c", "copy", "-f",
                                "streamhash", "-"})
      .stdout_text;
}

MediaDurations media_durations(const std::string& video) {
  MediaDurations durations;
  const RunResult format = run_checked(
      "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video});
  durations.container = std::stod(lines_of(format.stdout_text).at(0));
  const RunResult streams =
      run_checked("ffprobe", {"-v", "error", "-show_entries",
                              "stream=codec_type,codec_name,duration", "-of", "csv=p=0", video});
  for (const std::string& line : lines_of(streams.stdout_text)) {
    // codec_name,codec_type,duration
    const std::size_t first = line.find(',');
    // ffprobe prints the fields in its own order, not the order asked for. In
    // "h264,video,2.500000" the commas are at 4 and 10, so the type is the 5 characters from 5 and
    // the duration starts at 11.
    const std::size_t second = line.find(',', first + 1);
    const std::string type = line.substr(first + 1, second - first - 1);
    // A stream whose duration is printed as N/A makes stod throw. With several streams of one
    // type, the last one's values remain.
    const double seconds = std::stod(line.substr(second + 1));
    if (type == "video") {
      durations.video = seconds;
    } else if (type == "audio") {
      durations.audio = seconds;
      durations.audio_codec = line.substr(0, first);
    }
  }
  return durations;
}

std::string sound_codec(const std::string& video) {
  const std::vector<std::string> lines =
      lines_of(run_checked("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                       "stream=codec_name", "-of", "csv=p=0", video})
                   .stdout_text);
  // Without an audio stream ffprobe still succeeds and prints nothing, so this checks for an empty
  // list instead of using .at(0).
  return lines.empty() ? "" : lines.front();
}

std::vector<std::vector<std::uint8_t>> decoded_frames(const std::string& video,
                                                      const std::vector<std::size_t>& indexes) {
  // Builds one filter expression: indexes 0 and 25 give eq(n\,0)+eq(n\,25), which is non-zero for
  // either frame, and non-zero lets a frame through. The backslash keeps the comma from ending the
  // filter.
  std::string selection;
  for (const std::size_t index : indexes) {
    if (!selection.empty()) {
      selection += '+';
    }
    selection += "eq(n\\,";
    selection += std::to_string(index);
    selection += ')';
  }
  const TempDir dir;
  const std::string raw = dir.file("frames.rgb");
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the gaps between the
  // selected ones. They come out in the video's order, so result k matches indexes[k] only when
  // the indexes ascend.
  run_checked("ffmpeg", {"-nostdin", "-v", "error", "-i", video, "-map", "0:v:0", "-vf",
                         "select=" + selection, "-fps_mode", "passthrough", "-pix_fmt", "rgb24",
                         "-f", "rawvideo", raw});
  const std::vector<std::uint8_t> bytes = read_file(raw);
  // An index past the end, or one given twice, yields fewer frames than asked for and fails here.
  // The loop below still cuts out the whole frames there are.
  EXPECT_EQ(bytes.size(), indexes.size() * kFrameBytes);
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t start = 0; start + kFrameBytes <= bytes.size(); start += kFrameBytes) {
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(start + kFrameBytes));
  }
  return frames;
}

std::vector<std::uint8_t> frame_shown_at(const std::string& video, double seconds) {
  std::ostringstream until;
  // Frames at 0, 0.5 and 1 s asked for 0.7 s let the first two through the filter, and the one at
  // 0.5 s is left in the file. Nine decimals keep the limit close to the frame times it is
  // compared with.
  until << std::fixed << std::setprecision(9) << seconds;
  const TempDir dir;
  const std::string raw = dir.file("frame.rgb");
  // Every frame up to the time goes through, each written over the one before.
  run_checked("ffmpeg", {"-nostdin",
                         "-v",
                         "error",
                         "-i",
                         video,
                         "-map",
                         "0:v:0",
                         "-vf",
                         "select=lte(t\\," + until.str() + ")",
                         "-fps_mode",
                         "passthrough",
                         "-pix_fmt",
                         "rgb24",
                         "-c:v",
                         "rawvideo",
                         "-f",
                         "image2",
                         "-update",
                         "1",
                         raw});
  std::vector<std::uint8_t> bytes = read_file(raw);
  EXPECT_EQ(bytes.size(), kFrameBytes);
  return bytes;
}

void write_tone(const std::string& path, double seconds, const std::string& format,
                const std::vector<std::string>& tags) {
  // Any format but "wav" selects the MP3 encoder, and the same name is passed to -f, so another
  // value must name a format that can hold MP3.
  const std::string codec = format == "wav" ? "pcm_s16le" : "libmp3lame";
  std::vector<std::string> arguments{
      "-nostdin", "-v",
      "error",    "-y",
      "-f",       "lavfi",
      "-i",       "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds),
      "-c:a",     codec,
      "-f",       format};
  for (const std::string& tag : tags) {
    arguments.insert(arguments.end(), {"-metadata", tag});
  }
  // ffmpeg applies output options to the next output file named, so the path comes after the tags.
  arguments.push_back(path);
  run_checked("ffmpeg", arguments);
}

void write_stereo_tones(const std::string& path, double seconds, double left_hz, double right_hz,
                        const std::vector<std::string>& tags) {
  // Half amplitude leaves headroom. The two expressions are joined by a bar, which separates the
  // channels, left first.
  const auto tone = [](double hz) { return "0.5*sin(2*PI*" + std::to_string(hz) + "*t)"; };
  std::vector<std::string> arguments{
      "-nostdin",
      "-v",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc=" + tone(left_hz) + "|" + tone(right_hz) + ":s=44100:d=" + std::to_string(seconds),
      "-c:a",
      "pcm_s16le"};
  for (const std::string& tag : tags) {
    arguments.insert(arguments.end(), {"-metadata", tag});
  }
  // No output format is given, so ffmpeg takes it from the path's extension, which has to be .wav
  // for a WAV file.
  arguments.push_back(path);
  run_checked("ffmpeg", arguments);
}

std::vector<std::vector<float>> decoded_channels(const std::string& file, int rate) {
  const std::string channels =
      lines_of(run_checked("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                       "stream=channels", "-of", "csv=p=0", file})
                   .stdout_text)
          .at(0);
  // The decode below does not change the number of channels, so this count also describes the raw
  // file. A file without sound has no line to read and .at(0) throws.
  const auto count = static_cast<std::size_t>(std::stoi(channels));
  const TempDir dir;
  const std::string raw = dir.file("sound.f32");
  run_checked("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-map", "0:a:0", "-ar",
                         std::to_string(rate), "-f", "f32le", raw});
  const std::vector<std::uint8_t> bytes = read_file(raw);
  std::vector<std::vector<float>> decoded(count);
  const std::size_t frames = bytes.size() / (sizeof(float) * count);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    for (std::size_t channel = 0; channel < count; ++channel) {
      float sample = 0;
      // Samples are interleaved: in stereo, frame 1 starts at float 2, byte 8, with the right
      // channel at byte 12. memcpy avoids reading a float through a byte pointer; the bytes are
      // little-endian, as the host must be.
      std::memcpy(&sample, &bytes[(frame * count + channel) * sizeof sample], sizeof sample);
      decoded[channel].push_back(sample);
    }
  }
  return decoded;
}

// The result grows with the number of samples, since nothing divides by it, so compare only powers
// taken over equally long stretches. No samples give 0.
double tone_power(const std::vector<float>& samples, int rate, double hz) {
  const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
  double before = 0;
  double last = 0;
  for (const float sample : samples) {
    // Only the last two states are kept. At rate 4 and 1 Hz the coefficient is 0 up to rounding,
    // and samples 1, 0, -1, 0 give states 1, 0, -2, 0, hence a power of 4: the square of the
    // Fourier term's magnitude 2.
    const double next = sample + coefficient * last - before;
    before = last;
    last = next;
  }
  return last * last + before * before - coefficient * last * before;
}

double strongest_frequency(const std::vector<float>& samples, int rate, double low_hz,
                           double high_hz) {
  // Half a hertz, then a hundredth about the best of those.
  const auto strongest = [&](double from, double to, double step) {
    double best = from;
    double best_power = -1;
    for (double hz = from; hz <= to; hz += step) {
      // The strict comparison keeps the lowest of equal candidates. With silence both passes keep
      // their first one, so the result is low_hz - 0.5.
      if (const double power = tone_power(samples, rate, hz); power > best_power) {
        best = hz;
        best_power = power;
      }
    }
    return best;
  };
  // For a tone of 493.88 Hz searched from 246.94, the coarse pass stops at 493.94 and the fine one
  // starts at 493.44 and reaches 493.88. Half a hertz suits sounds of a second or two; the peak
  // narrows as the samples get longer, and a much longer sound could slip between the steps.
  const double coarse = strongest(low_hz, high_hz, 0.5);
  return strongest(coarse - 0.5, coarse + 0.5, 0.01);
}

void write_click_track(const std::string& path, double seconds, double click_second) {
  // The click is one sample, found by its number: 1.5 s is sample 72000. Rounding guards against a
  // product that lands just below a whole number.
  const auto click_sample = static_cast<long>(std::lround(click_second * kAudioRate));
  run_checked("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "aevalsrc=if(eq(n\\," + std::to_string(click_sample) + ")\\,0.9\\,0):s=" +
                             std::to_string(kAudioRate) + ":d=" + std::to_string(seconds),
                         "-c:a", "libmp3lame", "-b:a", "192k", path});
}

double loudest_sample_second(const std::string& file, SoundOrigin origin) {
  const TempDir dir;
  const std::string raw = dir.file("sound.s16");
  // Without -copyts ffmpeg counts from the file's earliest time; the filter puts silence before
  // a first sample that comes later than that origin, so that a sample's place is its time.
  std::vector<std::string> arguments{"-nostdin", "-v", "error"};
  if (origin == SoundOrigin::TimeZero) {
    arguments.emplace_back("-copyts");
  }
  arguments.insert(arguments.end(),
                   {"-i", file, "-map", "0:a:0", "-af", "aresample=async=1:first_pts=0", "-ac", "1",
                    "-ar", std::to_string(kAudioRate), "-f", "s16le", raw});
  run_checked("ffmpeg", arguments);
  const std::vector<std::uint8_t> bytes = read_file(raw);
  std::size_t loudest = 0;
  // Below any level, so the first sample is taken at once and silence gives 0 s. Among equally
  // loud samples the earliest wins.
  int loudest_level = -1;
  for (std::size_t sample = 0; sample * 2 + 1 < bytes.size(); ++sample) {
    std::int16_t value = 0;
    std::memcpy(&value, &bytes[sample * 2], sizeof value);
    // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
    if (std::abs(static_cast<int>(value)) > loudest_level) {
      loudest_level = std::abs(static_cast<int>(value));
      loudest = sample;
    }
  }
  return static_cast<double>(loudest) / kAudioRate;
}

std::vector<std::uint8_t> snapshot_pixels(const std::string& song, std::uint64_t packs,
                                          const std::string& mode) {
  const TempDir dir;
  const std::string png = dir.file("snapshot.png");
  const RunResult result = run_tilegrab({song, png, std::to_string(packs), mode});
  // run_tilegrab only reports the exit status, so it is checked here before the PNG is read.
  if (result.exit_status != 0) {
    throw std::runtime_error("snapshot failed: " + result.stderr_text);
  }
  return read_png(png).pixels;
}

std::vector<std::uint64_t> held_frame_starts(const std::string& song, const std::string& mode) {
  const TempDir dir;
  const RunResult result = run_tilegrab({song, dir.file("f"), "--held-frames", "0", mode});
  if (result.exit_status != 0) {
    throw std::runtime_error("held frames failed: " + result.stderr_text);
  }
  std::vector<std::uint64_t> starts;
  for (const std::string& name : folder_entries(dir.path())) {
    // f_0001234.png
    starts.push_back(std::stoull(name.substr(2, name.size() - 6)));
  }
  // folder_entries sorts names as text, which puts 10000000 before 9999999; this sort goes by
  // number.
  std::sort(starts.begin(), starts.end());
  return starts;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as one with no entries.
  if (listing == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(listing);
  // readdir promises no order, so sorting makes the result the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tilegrab::testing
