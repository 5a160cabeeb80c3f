#!/usr/bin/env bash
# install-deps.sh - installs the Debian packages tilegrab builds with that a fresh machine may lack
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev libicu-dev libpng-dev zlib1g-dev
          libisal-dev libdeflate-dev pkgconf libexpected-dev libhwy-dev)
# The benchmarks' floor of held frames batches its calls through liburing (bench/process/); the
# programs do not link it.
packages+=(liburing-dev)
# Both programs read songs from zip archives with libzip. The tests make archives with Info-ZIP's
# zip and, for Deflate64 (which Windows tools write and no library here unpacks), with 7-Zip.
packages+=(libzip-dev zip 7zip)
# xxHash's header: the digests in a video's record of what it was made from, and the shards of a
# folder run (compiled in, so no library of it is loaded at run time).
packages+=(libxxhash-dev)
# tilegrab-video encodes with FFmpeg's libraries, found through pkg-config (libswresample for the
# sound it encodes again, libavfilter for the key, tempo and channel it changes); its tests make
# sound and read the videos back with the ffmpeg and ffprobe programs.
packages+=(libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavfilter-dev
           libavutil-dev ffmpeg)
# The browser tests drive Debian's Chromium, headless, through playwright-core, and Debian's
# Firefox ESR through puppeteer-core (npm packages, installed below into tests/browser/node_modules
# from its lock file). The web player they test is built for WebAssembly with emscripten
# (scripts/build-web.sh).
packages+=(chromium firefox-esr nodejs emscripten)
# Fuzzing, the clang build, the formatting check, the man-page lint, the memcheck run and the
# package check (lintian) need these too. CI systems set CI (and .ci/run does), so there the
# README's build command installs everything in one run.
if [[ "${1:-}" == "--ci" || -n "${CI:-}" ]]; then
  # clang 15 builds the fuzz targets and the clang preset; its libFuzzer runtime ships in
  # libclang-common-15-dev.
  packages+=(clang-15 libclang-common-15-dev clang-format valgrind mandoc dpkg-dev man-db
            lintian)
fi

sudo_prefix=()
[[ $(id -u) -ne 0 ]] && sudo_prefix=(sudo)
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}" >&2
  "${sudo_prefix[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# playwright-core and puppeteer-core for the browser tests, at the versions
# tests/browser/package-lock.json pins.
browser_dir="$(dirname "$0")/../tests/browser"
if [[ ! -f "$browser_dir/node_modules/playwright-core/package.json" ||
      ! -f "$browser_dir/node_modules/puppeteer-core/package.json" ]]; then
  if ! command -v npm >/dev/null; then
    DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq npm >/dev/null
  fi
  echo "installing: playwright-core and puppeteer-core (npm ci in tests/browser)" >&2
  npm ci --prefix "$browser_dir" --no-audit --no-fund --loglevel=error >/dev/null
fi
