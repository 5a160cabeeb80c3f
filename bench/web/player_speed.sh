#!/usr/bin/env bash
# player_speed.sh - the web player's speed in headless Chromium, and the size of its files
#
#   bench/web/player_speed.sh [CDG_FILE...]    (default: every song of the corpus)
#
# Serves web/dist (scripts/build-web.sh builds it) and the songs to headless Chromium through
# tests/browser/browse.mjs and runs bench/web/player_speed.mjs there: the time to open each song,
# its seeks and its frames of playing. Prints the sizes of the three files first, as they are and
# gzipped (as a server would send them).
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
songs=("$@")
if ((${#songs[@]} == 0)); then
  songs=("$corpus"/*.cdg)
fi

for file in web/dist/index.html web/dist/player.js web/dist/tilegrab.wasm; do
  printf '%-24s %7d bytes, %6d gzipped\n' "$file" "$(stat -c %s "$file")" \
    "$(gzip -9 -c "$file" | wc -c)"
done

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
ln -s "$PWD"/web/dist/* "$root/"
names=()
for song in "${songs[@]}"; do
  ln -s "$(realpath "$song")" "$root/$(basename "$song")"
  names+=("$(basename "$song")")
done
node tests/browser/browse.mjs --root "$root" --script bench/web/player_speed.mjs \
  --out "$root/out" --timeout 600000 "${names[@]}"
