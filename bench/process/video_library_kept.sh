#!/usr/bin/env bash
# video_library_kept.sh - a library of 20,000 songs kept: a rerun with every video up to date,
# and --dry-run of it, each video's record read and compared
#
#   [SONGS=N] bench/process/video_library_kept.sh [PAIRS]
#   BASELINE=/path/to/other/tilegrab-video bench/process/video_library_kept.sh [PAIRS]
#
# Makes SONGS songs (20,000 by default) in folders of 100, each beside its sound and its video,
# all three hard links of one tiny song, one sound and that song's video made by this build: every
# song's stamp is then the one its video's record holds, as after a first run over a library, and
# a rerun reads each video's record, compares the song's and the sound's stamps and makes nothing.
# It times the rerun and --dry-run PAIRS times (3 by default) and prints their medians; with
# BASELINE, each against the same run of that binary in turn (a version without records decides by
# the files' times, and has no --dry-run), the ratio taken pair by pair.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
pairs="${1:-3}"
songs="${SONGS:-20000}"
per_folder=100

source bench/process/paired_runs.sh
prepare_benchmark  # sets video, scratch and out

library="$scratch/library"
mkdir -p "$library"
smallest="$(ls -S "$corpus"/*.cdg | tail -n 1)"
cp "$smallest" "$scratch/song.cdg"
ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 "$scratch/song.mp3"
"$video" --audio "$scratch/song.mp3" "$scratch/song.cdg" "$scratch/song.mp4" 2>/dev/null
for ((i = 0; i < songs; ++i)); do
  folder="$library/Artist $(printf '%03d' $((i / per_folder)))"
  [[ -d "$folder" ]] || mkdir "$folder"
  name="$folder/Song $(printf '%05d' "$i")"
  ln "$scratch/song.cdg" "$name.cdg"
  ln "$scratch/song.mp3" "$name.mp3"
  ln "$scratch/song.mp4" "$name.mp4"
done
# Each video is up to date: the rerun says so of every one.
"$video" "$library" 2>&1 | tail -n 1 | grep -q "^tilegrab-video: 0 converted, $songs skipped, 0 failed$"

echo "$songs songs in folders of $per_folder, every one up to date; $pairs pairs; $(nproc) CPUs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
rerun="exec '$video' '$library'"
dry_run="exec '$video' --dry-run '$library'"
if [[ -n "${BASELINE:-}" ]]; then
  compare "rerun: this build (A) vs BASELINE (B)" "$rerun" "exec '$BASELINE' '$library'"
  compare "dry run (A) vs BASELINE's rerun (B)" "$dry_run" "exec '$BASELINE' '$library'"
else
  for run in rerun dry_run; do
    times=""
    for ((pair = 0; pair < pairs; ++pair)); do
      read -r wall _ < <(run_once "${!run}")
      times+="$wall"$'\n'
    done
    printf '%s: %.3f s\n' "${run/_/ }" "$(printf '%s' "$times" | median)"
  done
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
