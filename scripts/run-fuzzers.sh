#!/usr/bin/env bash
# run-fuzzers.sh - builds the libFuzzer targets and runs them side by side for a bounded time
#
# usage: scripts/run-fuzzers.sh [seconds_per_target]     (default 60)
#
# Each target is one process of one thread, and all of them run at once: each has its full time
# on a processor of its own wherever there are as many free, and the whole takes that time once.
#
# Environment:
#   FUZZ_BUILD_DIR  build folder of the fuzz preset            (default build/fuzz)
#   FUZZ_OUT        seeds, grown corpora, logs and reproducers (default build/fuzz-out)
#   FUZZ_TARGETS    the targets to run, separated by blanks    (default all five)
#   FUZZ_CDG_DIR    .cdg files to seed the pack targets from   (default the fuzz build's
#                   TILEGRAB_CORPUS_DIR when present, otherwise the repository's samples/)
#
# A crash, a broken property, a leak or a timeout in any target makes the script exit 1 after all
# targets have run; the log's end and every reproducer (path and base64) are printed, in the order
# of the targets, and both stay under FUZZ_OUT. The grown corpora stay there too, so a later run
# goes on where this one stopped.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-$repo/build/fuzz}
out=${FUZZ_OUT:-$repo/build/fuzz-out}
targets=(${FUZZ_TARGETS:-decode_render_fuzzer hold_histogram_fuzzer read_number_fuzzer write_png_fuzzer
  zip_song_fuzzer})

pack_bytes=24
window_packs=400                              # a seed is one window of a .cdg file
window_bytes=$((window_packs * pack_bytes))
windows_per_file=4
pack_max_len=$((window_bytes + 1))            # the mode byte, then the packs
number_max_len=128
png_max_len=4096
zip_max_len=16384
timeout_seconds=30                            # one input taking longer counts as a hang
rss_limit_mb=4096
log_tail_lines=80

echo "== building the fuzz targets in $build"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build"

# The corpus folder is the build's cache variable, the one the tests and benchmarks read.
corpus_dir=$(sed -n 's/^TILEGRAB_CORPUS_DIR:PATH=//p' "$build/CMakeCache.txt")
if [[ -n "${FUZZ_CDG_DIR:-}" ]]; then
  cdg_dir=$FUZZ_CDG_DIR
elif [[ -n "$corpus_dir" && -d "$corpus_dir" ]]; then
  cdg_dir=$corpus_dir
else
  cdg_dir=$repo/samples
fi

mkdir -p "$out"/{seeds,corpus,artifacts,logs}

# Pack targets: windows of every .cdg file, each once per decode mode (the first byte picks it),
# the synthetic seeds that reach every instruction in every mode pair, and the inputs kept from
# earlier runs (fuzz/seeds/packs, see fuzz/seeds/README.md).
make_pack_seeds() {
  local dir=$1 file name packs step window mode
  mkdir -p "$dir"
  "$build/fuzz/make_pack_seeds" "$dir"
  cp "$repo"/fuzz/seeds/packs/* "$dir"/
  shopt -s nullglob
  for file in "$cdg_dir"/*.cdg; do
    name=$(basename "$file" .cdg)
    packs=$(($(stat -c %s "$file") / pack_bytes))
    step=$((packs / windows_per_file))
    for ((window = 0; window < windows_per_file; window++)); do
      for mode in 0 1; do
        { printf "\\x0$mode"; dd if="$file" bs="$pack_bytes" skip=$((window * step)) \
            count="$window_packs" status=none; } >"$dir/$name-$window-$mode"
      done
    done
  done
  shopt -u nullglob
}

make_number_seeds() {
  local dir=$1 index=0 text
  mkdir -p "$dir"
  for text in 0 7 +7 007 -0 + - ++7 1e3 0x10 " 7" "7 " 18446744073709551615 \
    18446744073709551616 99999999999999999999 +18446744073709551615 00000000000000000000001; do
    printf '%s' "$text" >"$dir/number-$index"
    index=$((index + 1))
  done
  : >"$dir/number-empty"
}

make_png_seeds() {
  local dir=$1 value
  mkdir -p "$dir"
  printf '\x00' >"$dir/flat-black"
  printf '\xf8\x08\x08' >"$dir/flat-red"
  for ((value = 0; value < 256; value++)); do printf "\\x$(printf %02x $value)"; done >"$dir/ramp"
  shopt -s nullglob
  local files=("$cdg_dir"/*.cdg)
  shopt -u nullglob
  if ((${#files[@]} > 0)); then
    head -c "$png_max_len" "${files[0]}" >"$dir/cdg-bytes"
  fi
}

# Zip targets: small archives as zip writes them (deflated, stored, in a folder, beside a sound, a
# .cdg cut short), and the archive of no file.
make_zip_seeds() {
  local dir work
  mkdir -p "$1"
  dir=$(cd "$1" && pwd)
  work=$(mktemp -d)
  head -c 4800 "$repo/samples/demo.cdg" >"$work/Song.cdg"
  head -c 100 "$repo/samples/demo.cdg" >"$work/Cut.cdg"
  printf 'ID3\x04\0\0\0\0\0\0' >"$work/Song.mp3"
  mkdir -p "$work/Folder"
  cp "$work/Song.cdg" "$work/Folder/SONG.CDG"
  (cd "$work" && zip -q "$dir/deflated.zip" Song.cdg Song.mp3 &&
    zip -q -0 "$dir/stored.zip" Song.cdg && zip -q -r "$dir/folder.zip" Folder &&
    zip -q "$dir/cut.zip" Cut.cdg)
  printf 'PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' >"$dir/empty.zip"
  rm -rf "$work"
}

options_of() {
  case $1 in
    read_number_fuzzer) echo "-max_len=$number_max_len" ;;
    write_png_fuzzer) echo "-max_len=$png_max_len" ;;
    zip_song_fuzzer) echo "-max_len=$zip_max_len -dict=$repo/fuzz/zip.dict" ;;
    *) echo "-max_len=$pack_max_len -dict=$repo/fuzz/packs.dict" ;;
  esac
}

echo "== seeding from $cdg_dir"
rm -rf "$out/seeds"
make_pack_seeds "$out/seeds/packs"
make_number_seeds "$out/seeds/number"
make_png_seeds "$out/seeds/png"
make_zip_seeds "$out/seeds/zip"

seeds_of() {
  case $1 in
    read_number_fuzzer) echo "$out/seeds/number" ;;
    write_png_fuzzer) echo "$out/seeds/png" ;;
    zip_song_fuzzer) echo "$out/seeds/zip" ;;
    *) echo "$out/seeds/packs" ;;
  esac
}

stat_of() {  # stat_of NAME LOG: one of libFuzzer's final statistics
  sed -n "s/^stat::$1: *//p" "$2" | tail -n 1
}

# Started all at once; a run stopped early (an interrupt, a failure of this script) stops them.
declare -A running
stop_running() {
  local pid
  for pid in "${running[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_running EXIT
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  artifacts="$out/artifacts/$target"
  rm -rf "$artifacts"
  mkdir -p "$out/corpus/$target" "$artifacts"
  echo "== $target for ${seconds} s (log: $log)"
  # shellcheck disable=SC2046  # the options are words on purpose
  "$build/fuzz/$target" -max_total_time="$seconds" $(options_of "$target") \
    -timeout="$timeout_seconds" -rss_limit_mb="$rss_limit_mb" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$out/corpus/$target" "$(seeds_of "$target")" \
    >"$log" 2>&1 &
  running[$target]=$!
done

failed=()
summary="$out/summary.txt"
printf '%-24s %10s %14s %12s\n' target seconds executions "exec/s" >"$summary"
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  artifacts="$out/artifacts/$target"
  status=0
  wait "${running[$target]}" || status=$?
  unset "running[$target]"
  executions=$(stat_of number_of_executed_units "$log")
  rate=$(stat_of average_exec_per_sec "$log")
  printf '%-24s %10s %14s %12s\n' "$target" "$seconds" "${executions:-?}" "${rate:-?}" \
    | tee -a "$summary"
  if ((status != 0)); then
    failed+=("$target")
    echo "!! $target failed with status $status; the end of its log:"
    tail -n "$log_tail_lines" "$log"
    for reproducer in "$artifacts"/*; do
      [[ -f "$reproducer" ]] || continue
      echo "!! reproducer $reproducer (base64; rerun with: $build/fuzz/$target $reproducer)"
      base64 "$reproducer"
    done
  fi
done
trap - EXIT

echo "== summary (also in $summary)"
cat "$summary"
if ((${#failed[@]} > 0)); then
  echo "!! failing fuzz targets: ${failed[*]}"
  exit 1
fi
