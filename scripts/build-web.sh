#!/usr/bin/env bash
# build-web.sh - builds the web player into web/dist/, and the decoder's npm package beside it
#
# Usage: scripts/build-web.sh
#
# The decoder and the renderer are built for WebAssembly by Debian's emscripten, through the web
# preset (build/web/), and installed with the page's files beside them; web/dist/package/ holds
# the npm package of the decoder (the same module and WebAssembly), which npm pack makes into
# web/dist/tilegrab-VERSION.tgz. scripts/install-deps.sh installs
# emscripten with the rest; it runs first, and does nothing when all is there. Serve the folder
# with any static file server, such as: cd web/dist && python3 -m http.server
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# SoundTouch's AudioWorklet and hash-wasm's CRC-32, which the page ships as their own files, at
# the versions web/package-lock.json pins.
if [[ ! -f web/node_modules/@soundtouchjs/audio-worklet/package.json ||
      ! -f web/node_modules/hash-wasm/package.json ]]; then
  npm ci --prefix web --no-audit --no-fund --loglevel=error >/dev/null
fi
cmake --preset web >/dev/null
cmake --build --preset web
# A fresh folder, so that nothing of an earlier build stays in it.
rm -rf web/dist
cmake --install build/web --prefix web/dist >/dev/null
npm pack --silent --pack-destination web/dist ./web/dist/package >/dev/null
echo "web player: $(cd web/dist && ls | tr '\n' ' ')in web/dist/" >&2
