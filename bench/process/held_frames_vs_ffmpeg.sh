#!/usr/bin/env bash
# held_frames_vs_ffmpeg.sh - --held-frames 0 timed as whole processes, side by side with FFmpeg
#
#   bench/process/held_frames_vs_ffmpeg.sh [CDG_FILE] [PAIRS]
#
# Runs each pair of commands PAIRS times in turn (A B A B ...), every run into an empty folder,
# and prints the medians of the wall times and of the ratios taken pair by pair, so that a drift
# in the machine's speed touches both sides of a ratio alike:
#   - tilegrab on one core (taskset -c 0) against FFmpeg on one thread;
#   - tilegrab on every core it may use against FFmpeg with its default threads;
#   and for CDG_FILE and the longest corpus song each:
#   - tilegrab on every core against the serial floors (held_frames_floor: the same number of
#     lines and of files of the same mean size, and nothing else), each file put in place whole
#     as tilegrab puts it (O_TMPFILE, write, linkat, close), the same with the calls batched
#     through io_uring, and written in place;
#   - tilegrab on one core against two, and against every core it may use;
#   - the peak memory of tilegrab on every core.
# With BASELINE set to another tilegrab binary, it also times the same held frames, a snapshot and
# the histogram of the largest corpus file against that binary.
#
# FFmpeg does the same work: every distinct screen as a PNG, Paeth filter, deflate level 1. The
# script installs ffmpeg and GNU time where they are missing; nothing else depends on them.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
cdg="${1:-$corpus/sample_project_04.cdg}"
pairs="${2:-7}"
longest_song="$corpus/midiplayer-house-of-the-rising-sun.cdg"

source bench/process/paired_runs.sh
prepare_benchmark  # sets tilegrab, video, floor, scratch and out

ffmpeg_one_thread="ffmpeg -nostdin -threads 1 -f cdg -i $cdg -filter_threads 1 \
  -vf mpdecimate=hi=0:lo=0:frac=0 -fps_mode passthrough -pix_fmt rgb24 -pred paeth \
  -compression_level 1 -frame_pts 1 -threads 1 -f image2 $out/f_%07d.png"
ffmpeg_default="ffmpeg -nostdin -f cdg -i $cdg -vf mpdecimate=hi=0:lo=0:frac=0 \
  -fps_mode passthrough -pix_fmt rgb24 -pred paeth -compression_level 1 -frame_pts 1 \
  -f image2 $out/f_%07d.png"
held_frames="exec $tilegrab $cdg $out/f --held-frames 0"

echo "$(nproc) processors usable ($(grep -c ^processor /proc/cpuinfo) on the machine); $pairs pairs each"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
compare "one core: tilegrab (A) vs FFmpeg 1 thread (B)" "exec taskset -c 0 ${held_frames#exec }" \
  "exec $ffmpeg_one_thread"
compare "all cores: tilegrab (A) vs FFmpeg default (B)" "$held_frames" "exec $ffmpeg_default"

songs=("$cdg")
[[ -f "$longest_song" && "$(realpath "$longest_song")" != "$(realpath "$cdg")" ]] &&
  songs+=("$longest_song")
for song in "${songs[@]}"; do
  held_frames="exec $tilegrab $song $out/f --held-frames 0"
  # The floors write as many files as tilegrab does, of the same mean size.
  run_once "$held_frames" >/dev/null
  files=$(find "$out" -name '*.png' | wc -l)
  bytes=$(($(du -sb --apparent-size "$out" | cut -f 1) / files))
  echo "$(basename "$song"): $files files of $bytes bytes on average;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
  compare "  whole-file floor (A) vs tilegrab (B)" "exec $floor whole $out/f $files $bytes" \
    "$held_frames"
  compare "  batched whole-file floor (A) vs tilegrab (B)" \
    "exec $floor batched $out/f $files $bytes" "$held_frames"
  compare "  in-place floor (A) vs tilegrab (B)" "exec $floor in-place $out/f $files $bytes" \
    "$held_frames"
  compare "  tilegrab: one core (A) vs two (B)" "exec taskset -c 0 ${held_frames#exec }" \
    "exec taskset -c 0,1 ${held_frames#exec }"
  compare "  tilegrab: one core (A) vs all cores (B)" "exec taskset -c 0 ${held_frames#exec }" \
    "$held_frames"
  peaks=""
  for ((run = 0; run < pairs; ++run)); do
    read -r _ peak < <(run_once "$held_frames")
    peaks+="$peak"$'\n'
  done
  printf '  peak memory on all cores: %.1f MiB\n' \
    "$(printf '%s' "$peaks" | median | awk '{ print $1 / 1024 }')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [[ -n "${BASELINE:-}" ]]; then
  held_frames="exec $tilegrab $cdg $out/f --held-frames 0"
  compare "held frames: this build (A) vs BASELINE (B)" "$held_frames" \
    "exec $BASELINE $cdg $out/f --held-frames 0"
  largest="$(ls -S "$corpus"/*.cdg | head -n 1)"
  last_pack=$(($(stat -c %s "$largest") / 24))
  compare "snapshot: this build (A) vs BASELINE (B)" \
    "exec $tilegrab $largest $out/s.png $last_pack" "exec $BASELINE $largest $out/s.png $last_pack"
  compare "histogram: this build (A) vs BASELINE (B)" \
    "exec $tilegrab $largest --hold-histogram" "exec $BASELINE $largest --hold-histogram"
fi
