#!/usr/bin/env bash
# regenerate-readme-picture.sh - renders docs/demo.png, the README's picture, from the bundled sample
#
# Usage: scripts/regenerate-readme-picture.sh [path/to/tilegrab]   (default: build/release/src/tilegrab)
set -euo pipefail
cd "$(dirname "$0")/.."

tilegrab="${1:-build/release/src/tilegrab}"
# Six seconds in: the first lyric line is sung and the second has begun.
snapshot_pack=1800

mkdir -p docs
"$tilegrab" samples/demo.cdg docs/demo.png "$snapshot_pack"
