#!/usr/bin/env bash
# build-web.sh - builds the web player into web/dist/: index.html, player.js and tilegrab.wasm
#
# Usage: scripts/build-web.sh
#
# The decoder and the renderer are built for WebAssembly by Debian's emscripten, through the web
# preset (build/web/), and installed with the page beside them. scripts/install-deps.sh installs
# emscripten with the rest; it runs first, and does nothing when all is there. Serve the folder
# with any static file server, such as: cd web/dist && python3 -m http.server
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset web >/dev/null
cmake --build --preset web
# A fresh folder, so that nothing of an earlier build stays in it.
rm -rf web/dist
cmake --install build/web --prefix web/dist >/dev/null
echo "web player: $(cd web/dist && ls | tr '\n' ' ')in web/dist/" >&2
