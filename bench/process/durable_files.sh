#!/usr/bin/env bash
# durable_files.sh - what it costs to make a run's files durable before it ends, timed as whole
# processes
#
#   bench/process/durable_files.sh [CDG_FILE] [PAIRS]
#
# Each pair of commands runs PAIRS times in turn (A B A B ...), every run into an empty folder on
# the disk of the repository's build folder (never a tmpfs, where a flush costs nothing), and the
# script prints the medians of the wall times and of the ratios taken pair by pair:
#   - held frames at threshold 0 as they are, against the same with --sync (one flush of the
#     file system at the end), with each file's data flushed before it gets its name
#     (fdatasync, through flush_each_file), and with each file's writing started at once and
#     --sync at the end;
#   - a snapshot as it is against the same with --sync.
# With BASELINE set to another tilegrab binary, it also times the held frames of CDG_FILE and of
# the longest corpus song against that binary. The flushes wait for whatever else is due on the
# same disk: on a machine that other work keeps writing, their figures spread widely.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
cdg="${1:-$corpus/sample_project_04.cdg}"
pairs="${2:-9}"
longest_song="$corpus/midiplayer-house-of-the-rising-sun.cdg"

source bench/process/paired_runs.sh
prepare_benchmark  # sets tilegrab, video, floor, scratch and out

# The runs write where the build is, on a disk.
out="$PWD/build/bench/durable_files_out"
trap 'rm -rf "$scratch" "$out"' EXIT
flush_each_file="$PWD/build/bench/bench/process/libflush_each_file.so"

held_frames="exec $tilegrab $cdg $out/f --held-frames 0"
synced_held_frames="exec $tilegrab --sync $cdg $out/f --held-frames 0"
last_pack=$(($(stat -c %s "$cdg") / 24))

run_once "$held_frames" >/dev/null
echo "$(nproc) processors usable; the output on $(df --output=fstype "$out" | tail -n 1);" \
  "$(basename "$cdg"): $(find "$out" -name '*.png' | wc -l) files; $pairs pairs each"
compare "held frames (A) vs --sync (B)" "$held_frames" "$synced_held_frames"
compare "held frames (A) vs each file flushed (B)" "$held_frames" \
  "FLUSH_EACH_FILE=data LD_PRELOAD=$flush_each_file $held_frames"
compare "held frames (A) vs each started + --sync (B)" "$held_frames" \
  "FLUSH_EACH_FILE=start LD_PRELOAD=$flush_each_file $synced_held_frames"
compare "snapshot (A) vs --sync (B)" "exec $tilegrab $cdg $out/s.png $last_pack" \
  "exec $tilegrab --sync $cdg $out/s.png $last_pack"

if [[ -n "${BASELINE:-}" ]]; then
  compare "held frames: this build (A) vs BASELINE (B)" "$held_frames" \
    "exec $BASELINE $cdg $out/f --held-frames 0"
  if [[ -f "$longest_song" ]]; then
    compare "longest song: this build (A) vs BASELINE (B)" \
      "exec $tilegrab $longest_song $out/f --held-frames 0" \
      "exec $BASELINE $longest_song $out/f --held-frames 0"
  fi
fi
