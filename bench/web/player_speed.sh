#!/usr/bin/env bash
# player_speed.sh - the web player's speed in headless Chromium, and the size of its files
#
#   bench/web/player_speed.sh [CDG_FILE...]    (default: every song of the corpus)
#
# Serves web/dist (scripts/build-web.sh builds it) and the songs to headless Chromium through
# tests/browser/browse.mjs, and runs there bench/web/player_speed.mjs on each song and on a song
# of three hours (the longest song given, repeated): the time to open it, its seeks and its frames
# of playing, and what its saved states take. Then bench/web/night_speed.mjs on the longest song
# given with four minutes of sound as a 320 kb/s MP3 (made with ffmpeg): opening it zipped (the
# sound deflated, and stored) against loose, to its screen and to its sound ready to play, how soon
# the next zipped song of a night plays after the one before ends, and the singers' screen's lag;
# the openings again in Firefox, where there is one. Prints the sizes of the page's files first,
# as they are and gzipped (as a server would send them).
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
songs=("$@")
if ((${#songs[@]} == 0)); then
  songs=("$corpus"/*.cdg)
fi

for file in web/dist/*.html web/dist/*.js web/dist/*.wasm web/dist/hash-wasm/*.js; do
  printf '%-28s %7d bytes, %6d gzipped\n' "$file" "$(stat -c %s "$file")" \
    "$(gzip -9 -c "$file" | wc -c)"
done

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
for file in web/dist/*; do
  ln -s "$PWD/$file" "$root/"
done
names=()
longest=""
for song in "${songs[@]}"; do
  ln -s "$(realpath "$song")" "$root/$(basename "$song")"
  names+=("$(basename "$song")")
  if [[ -z "$longest" || $(stat -c %s "$song") -gt $(stat -c %s "$longest") ]]; then
    longest="$song"
  fi
done
# Three hours: 3,240,000 packs of 24 bytes.
three_hours=$((3 * 3600 * 300 * 24))
while (($(stat -c %s "$root/three-hours.cdg" 2>/dev/null || echo 0) < three_hours)); do
  cat "$longest" >>"$root/three-hours.cdg"
done
truncate -s "$three_hours" "$root/three-hours.cdg"
node tests/browser/browse.mjs --root "$root" --script bench/web/player_speed.mjs \
  --out "$root/out" --timeout 600000 "${names[@]}" three-hours.cdg

ffmpeg -v error -f lavfi -i "anoisesrc=duration=240:colour=pink:amplitude=0.3" -ac 2 -b:a 320k \
  "$root/Song.mp3"
cp "$longest" "$root/Song.cdg"
(cd "$root" && zip -q song.zip Song.cdg Song.mp3 && zip -q -n .mp3 stored.zip Song.cdg Song.mp3)
printf 'song.zip\n%.0s' {1..6} >"$root/tonight.txt"
night=(--root "$root" --script bench/web/night_speed.mjs --out "$root/out" --timeout 600000
  Song.cdg Song.mp3 song.zip stored.zip tonight.txt)
node tests/browser/browse.mjs "${night[@]}"
echo "in Firefox:"
status=0
node tests/browser/browse.mjs --browser firefox "${night[@]}" || status=$?
# 77: no Firefox here.
if ((status != 0 && status != 77)); then
  exit "$status"
fi
