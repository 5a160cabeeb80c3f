#!/usr/bin/env bash
# output_hashes.sh - one line per output of both programs on every corpus song, with its SHA-256
#
#   tools/output_hashes.sh BIN_DIR [CORPUS_DIR] > hashes.txt
#
# BIN_DIR holds tilegrab and tilegrab-video. For each song and mode: the histogram text, snapshots
# at four packs, the held frames at thresholds 0 and 150 (every file's name and bytes, and the
# lines on standard error), and the videos (default, --fps 30, --lossless, and with a generated
# sound). Two builds that should behave alike give the same lines: `diff` the two outputs. Failure
# reports are left out, since their first line names a place in the source.
set -euo pipefail

bin_dir=$(realpath "$1")
corpus=$(realpath "${2:-$(dirname "$0")/../../shared/corpus}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

hash_of() { sha256sum "$1" | cut -d' ' -f1; }

# The hash of every file in a folder, by name, then of standard error.
held_frames_hash() {
  local song=$1 mode=$2 threshold=$3
  local out="$scratch/held"
  rm -rf "$out" && mkdir -p "$out"
  # A relative base, so that the lines name the files alike whatever the scratch folder is.
  (cd "$out" && "$bin_dir/tilegrab" "$song" f --held-frames "$threshold" "$mode" 2>"$scratch/lines") ||
    true
  (cd "$out" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum; hash_of "$scratch/lines") |
    sha256sum | cut -d' ' -f1
}

# One sound for every song: a tone as long as the longest song, made once per run.
sound="$scratch/sound.mp3"
ffmpeg -v error -f lavfi -i 'sine=frequency=440:duration=270' -c:a libmp3lame -b:a 128k \
  -fflags +bitexact -map_metadata -1 "$sound"

for song in "$corpus"/*.cdg; do
  name=$(basename "$song" .cdg)
  packs=$(($(stat -c %s "$song") / 24))
  for mode in cdg cdeg; do
    "$bin_dir/tilegrab" "$song" --hold-histogram "$mode" 2>"$scratch/histogram" || true
    echo "$name $mode histogram $(hash_of "$scratch/histogram")"
    for pack in 0 $((packs / 3)) $((2 * packs / 3)) "$packs"; do
      rm -f "$scratch/snap.png"
      "$bin_dir/tilegrab" "$song" "$scratch/snap.png" "$pack" "$mode" 2>/dev/null || true
      echo "$name $mode snapshot@$pack $( [[ -f $scratch/snap.png ]] && hash_of "$scratch/snap.png" || echo none)"
    done
    for threshold in 0 150; do
      echo "$name $mode held@$threshold $(held_frames_hash "$song" "$mode" "$threshold")"
    done
    for variant in default fps30 lossless sound; do
      case $variant in
        default) options=() extension=mp4 ;;
        fps30) options=(--fps 30) extension=mp4 ;;
        lossless) options=(--lossless) extension=mkv ;;
        sound) options=(--audio "$sound") extension=mp4 ;;
      esac
      video="$scratch/video.$extension"
      rm -f "$video"
      "$bin_dir/tilegrab-video" "${options[@]}" --mode "$mode" "$song" "$video" 2>/dev/null || true
      echo "$name $mode video-$variant $( [[ -f $video ]] && hash_of "$video" || echo none)"
    done
  done
done
