#!/usr/bin/env bash
# key_vs_ffmpeg.sh - tilegrab-video --key timed as whole processes: against the same video with
# the sound as it is, and against FFmpeg's own conversion of the sound with the same filter
#
#   bench/process/key_vs_ffmpeg.sh [PAIRS] [CDG_FILE]
#
# For the song (a corpus song of 4 min 20 s by default) it makes a stereo MP3 as long as it, a
# chord over pink noise, then runs PAIRS times in turn (A B A B ...), every run into an empty
# folder, two comparisons:
#   A  tilegrab-video --audio song.mp3 song.cdg song.mp4          (the sound copied as it is)
#   B  tilegrab-video --key 2 --audio song.mp3 song.cdg song.mp4  (the sound shifted, encoded)
# where B/A is what --key costs the whole video, and
#   A  tilegrab-video --key 2 --audio song.mp3 song.cdg song.mp4
#   B  ffmpeg -i song.mp3 -af rubberband=pitch=2^(2/12):(the settings tilegrab-video takes)
#        -c:a aac -b:a 192k song.m4a                               (the sound alone, no picture)
# where B/A near 1 says that the picture costs next to nothing beside the sound, which is made on
# a thread of its own while the picture is encoded. It prints the medians of the wall times and
# of the ratios B/A taken pair by pair, with the load average before and after.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
pairs="${1:-5}"
song="${2:-$corpus/midiplayer-house-of-the-rising-sun.cdg}"

source bench/process/paired_runs.sh
prepare_benchmark  # sets tilegrab, video, floor, scratch and out

seconds=$(awk -v bytes="$(stat -c %s "$song")" 'BEGIN { printf "%.3f", bytes / 24 / 300 }')
sound="$scratch/song.mp3"
ffmpeg -nostdin -v error -y \
  -f lavfi -i "aevalsrc=0.2*sin(2*PI*220*t)+0.15*sin(2*PI*277.2*t)|0.2*sin(2*PI*220*t)+0.15*sin(2*PI*329.6*t):s=44100:d=$seconds" \
  -f lavfi -i "anoisesrc=c=pink:r=44100:a=0.05:d=$seconds" \
  -filter_complex "[1]aformat=channel_layouts=stereo[noise];[0][noise]amix=inputs=2" \
  -c:a libmp3lame -b:a 192k "$sound"
# The settings of src/sound/changed_sound.cpp, two semitones up, on both channels together.
rubberband="rubberband=pitch=1.122462048309373:formant=preserved:pitchq=quality:transients=mixed:window=standard:channels=together"

echo "$(nproc) processors usable ($(grep -c ^processor /proc/cpuinfo) on the machine); $pairs pairs each; $(basename "$song" .cdg), $seconds s"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
compare "--key 2 (B) against the sound as it is (A)" \
  "exec '$video' --audio '$sound' '$song' '$out/song.mp4'" \
  "exec '$video' --key 2 --audio '$sound' '$song' '$out/song.mp4'"
compare "ffmpeg's sound alone (B) against --key 2 (A)" \
  "exec '$video' --key 2 --audio '$sound' '$song' '$out/song.mp4'" \
  "exec ffmpeg -nostdin -y -v error -i '$sound' -af '$rubberband' -c:a aac -b:a 192k '$out/song.m4a'"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
