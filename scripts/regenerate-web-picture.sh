#!/usr/bin/env bash
# regenerate-web-picture.sh - shoots docs/web-player.png, the README's picture of the web player
#
# Usage: scripts/regenerate-web-picture.sh   (after scripts/build-web.sh)
#
# Headless Chromium opens the bundled sample in the web player (web/dist/, served with the harness
# of the browser tests), seeks to six seconds in mode cdeg and shoots the page at 1100 x 660.
set -euo pipefail
cd "$(dirname "$0")/.."

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
ln -s "$PWD"/web/dist/* "$root/"
ln -s "$PWD/samples/demo.cdg" "$root/demo.cdg"
node tests/browser/browse.mjs --root "$root" --script tests/web/play_steps.mjs --out "$root/shots" \
  --viewport 1100x660 "open:cdg=demo.cdg&mode=cdeg" seek:6 view:web-player
mkdir -p docs
cp "$root/shots/web-player.png" docs/web-player.png
