#!/usr/bin/env bash
# video_vs_ffmpeg.sh - tilegrab-video timed as whole processes against FFmpeg's own CD+G video
#
#   bench/process/video_vs_ffmpeg.sh [PAIRS] [CDG_FILE...]
#
# For each song (every .cdg of the corpus by default) it makes an MP3 of a tone as long as the song,
# then runs, PAIRS times in turn (A B A B ...), every run into an empty folder:
#   A  tilegrab-video --audio song.mp3 song.cdg song.mp4
#   B  ffmpeg -i song.cdg -i song.mp3 song.mp4   (the usual way: FFmpeg's CD+G decoder, libx264
#                                                 and AAC at their defaults)
# and prints the medians of the wall times and of the ratios B/A taken pair by pair.
#
# With HEIGHT=1080 (or another height) both make a 16:9 picture of that height instead:
#   A  tilegrab-video --height 1080 --audio song.mp3 song.cdg song.mp4
#   B  ffmpeg -i song.cdg -i song.mp3 -vf scale=-2:1080:flags=neighbor,pad=1920:1080:-1:-1 song.mp4
#      (its 300 x 216 screen scaled by 5 to 1500 x 1080, nearest neighbour, and padded to 16:9)
#
# With CHOICE=1 it also times, on the first song, the two ways of driving the ffmpeg program that
# tilegrab-video does not take:
#   - the route through files: held frames at threshold 0, a concat list in a 1/300 s time base,
#     and ffmpeg encoding them with the same settings;
#   - a pipe's floor: one raw frame per pack into ffmpeg, exact repeats dropped, nothing encoded,
#     which is what a pipe of frames without time stamps costs before any encoding.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
pairs="${1:-3}"
shift || true
songs=("$@")
if ((${#songs[@]} == 0)); then
  songs=("$corpus"/*.cdg)
fi

source bench/process/paired_runs.sh
prepare_benchmark  # sets tilegrab, video, floor, scratch and out

# song_seconds SONG: its length, packs / 300.
song_seconds() { awk -v bytes="$(stat -c %s "$1")" 'BEGIN { printf "%.3f", bytes / 24 / 300 }'; }

height="${HEIGHT:-}"
size_options=""
ffmpeg_size=""
if [[ -n "$height" ]]; then
  width=$((2 * ((height * 16 + 9) / 18)))
  size_options="--height $height"
  ffmpeg_size="-vf scale=-2:$height:flags=neighbor,pad=$width:$height:-1:-1"
fi

echo "$(nproc) processors usable ($(grep -c ^processor /proc/cpuinfo) on the machine); $pairs pairs each${height:+; pictures ${height} high}"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for song in "${songs[@]}"; do
  name="$(basename "$song" .cdg)"
  sound="$scratch/$name.mp3"
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=$(song_seconds "$song")" \
    -c:a libmp3lame "$sound"
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  compare "$name ($(song_seconds "$song") s)" \
    "exec '$video' $size_options --audio '$sound' '$song' '$out/song.mp4'" \
    "exec ffmpeg -nostdin -y -v error -i '$song' -i '$sound' $ffmpeg_size '$out/song.mp4'"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [[ -n "${CHOICE:-}" ]]; then
  song="${songs[0]}"
  name="$(basename "$song" .cdg)"
  sound="$scratch/$name.mp3"
  packs=$(($(stat -c %s "$song") / 24))
  # Held frames, then a concat list whose durations are differences of 1/300 s start times.
  through_files="'$tilegrab' '$song' '$out/f' --held-frames 0 2>/dev/null &&
    ls '$out' | sort | awk -v dir='$out' -v end=$packs -F'[_.]' '
      BEGIN { print \"ffconcat version 1.0\" }
      NR > 1 { printf \"duration %.6f\\n\", (\$2 - start) / 300 }
      { printf \"file %s/%s\\noption framerate 300\\n\", dir, \$0; start = \$2 }
      END { printf \"duration %.6f\\n\", (end - start) / 300 }' > '$scratch/list.txt' &&
    ffmpeg -nostdin -y -v error -safe 0 -f concat -i '$scratch/list.txt' -i '$sound' \
      -map 0:v -map 1:a -c:a copy -vf scale=624:432:flags=neighbor,format=yuv420p \
      -c:v libx264 -preset veryfast -crf 18 -bf 0 -fps_mode vfr '$out/song.mp4'"
  pipe_floor="head -c $((packs * 202176)) /dev/zero | ffmpeg -nostdin -y -v error -f rawvideo \
    -pix_fmt rgb24 -s 312x216 -framerate 300 -i pipe: -vf mpdecimate=hi=0:lo=0:frac=0:max=0 \
    -fps_mode vfr -f null -"
  compare "$name: through files (B)" \
    "exec '$video' --audio '$sound' '$song' '$out/song.mp4'" "$through_files"
  compare "$name: a pipe's floor (B)" \
    "exec '$video' --audio '$sound' '$song' '$out/song.mp4'" "$pipe_floor"
fi
