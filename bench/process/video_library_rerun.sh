#!/usr/bin/env bash
# video_library_rerun.sh - tilegrab-video's second run over one flat folder, every song up to date
#
#   [SONGS=N] bench/process/video_library_rerun.sh [PAIRS]
#   BASELINE=/path/to/other/tilegrab-video bench/process/video_library_rerun.sh [PAIRS]
#
# Makes one folder of SONGS songs (5,000 by default; a copy of the smallest corpus song each),
# each with a sound whose name differs from the song's in case ("song 00001.MP3" beside
# "Song 00001.cdg") and a video newer than both, so that a run over the folder skips every song
# and all it does is walk, plan and check what is up to date. It times that run PAIRS times (3
# by default) and prints the median; with BASELINE, the same run of that binary in turn, and the
# median of the ratios taken pair by pair. A check that looked at every name of the folder for
# each song would grow as the square of the songs.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
pairs="${1:-3}"
songs="${SONGS:-5000}"

source bench/process/paired_runs.sh
prepare_benchmark  # sets video, scratch and out

library="$scratch/library"
mkdir -p "$library"
smallest="$(ls -S "$corpus"/*.cdg | tail -n 1)"
for ((i = 0; i < songs; ++i)); do
  name="$(printf '%05d' "$i")"
  cp "$smallest" "$library/Song $name.cdg"
  : >"$library/song $name.MP3"
done
# The videos only need to be newer than the songs and their sounds: nothing reads them.
sleep 0.01
for ((i = 0; i < songs; ++i)); do
  : >"$library/Song $(printf '%05d' "$i").mp4"
done

echo "$songs songs in one folder, every one up to date; $pairs pairs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
rerun="exec '$video' '$library'"
if [[ -n "${BASELINE:-}" ]]; then
  compare "rerun: this build (A) vs BASELINE (B)" "$rerun" "exec '$BASELINE' '$library'"
else
  times=""
  for ((pair = 0; pair < pairs; ++pair)); do
    read -r wall _ < <(run_once "$rerun")
    times+="$wall"$'\n'
  done
  printf 'rerun: %.3f s\n' "$(printf '%s' "$times" | median)"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
