#!/usr/bin/env bash
# library_run.sh - a library of held frames, as many runs at once as processors, against the ideal
#
#   bench/process/library_run.sh [ROUNDS]
#   BASELINE=/path/to/other/tilegrab bench/process/library_run.sh [ROUNDS]
#   taskset -c 0-7 bench/process/library_run.sh                 # as on an eight-processor machine
#
# Makes a library of every .cdg directly in the corpus, COPIES copies each (4 by default) under
# different names, and times in each round:
#   - the library run: every song with --held-frames 0 into a folder of its own, its standard
#     error into a log beside it, as many runs at once as the script may use processors
#     (xargs -P, as the README's recipe does);
#   - the ideal: the same songs one after another on one processor (taskset -c, the first the
#     script may use), divided by the processors: what the run would take if every processor ran
#     one song at a time with nothing lost to sharing.
# It prints each round's times and their ratio, and the ratio of their processor time (user and
# system, of all the runs), which other work on the machine touches far less than the times: the
# work that running side by side adds. Then the medians of the ratios. With BASELINE,
# each round times that binary too, right after this build, and the medians of both are printed
# beside their ratio taken round by round, so that a drift in the machine's speed touches both.
# The machine's load (uptime) is printed before and after: other work on it makes the library
# run slower and the ratio pessimistic.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
rounds="${1:-3}"
copies="${COPIES:-4}"

source bench/process/paired_runs.sh
prepare_benchmark  # sets tilegrab, scratch and out
# A copy, so that a build while the script runs leaves the binary it times as it was.
cp "$tilegrab" "$scratch/tilegrab"
tilegrab="$scratch/tilegrab"

processors=$(nproc)
first_processor=$(awk -F '[:,-]' '/^Cpus_allowed_list/ { print $2 + 0 }' /proc/self/status)

library="$scratch/library"
mkdir "$library"
for song in "$corpus"/*.cdg; do
  for ((copy = 1; copy <= copies; ++copy)); do
    cp "$song" "$library/$(basename "$song" .cdg)-$copy.cdg"
  done
done
songs=$(find "$library" -name '*.cdg' | wc -l)
if ((songs == 0)); then
  echo "no .cdg files in $corpus" >&2
  exit 1
fi

# held_frames_of BINARY [PARALLEL_RUNS [PINNED_TO]]: every song of the library into an emptied
# $out, PARALLEL_RUNS at once (1 by default), each pinned to processor PINNED_TO when given;
# prints the wall seconds, the processor seconds of all the runs (user and system) and the number
# of files written.
held_frames_of() {
  local binary="$1" parallel="${2:-1}" pin=() start end
  [[ -n "${3:-}" ]] && pin=(taskset -c "$3")
  rm -rf "$out" && mkdir "$out"
  start=$(date +%s%N)
  find "$library" -name '*.cdg' -print0 | sort -z |
    /usr/bin/time -f '%U %S' -o "$scratch/time" xargs -0 -P "$parallel" -I{} "${pin[@]}" sh -c '
      name="$(basename "$2" .cdg)"
      mkdir "$3/$name" && exec "$1" "$2" "$3/$name/f" --held-frames 0 2> "$3/$name.log"' \
      sh "$binary" {} "$out" ||
    { echo "a run of $binary failed:" >&2; grep -l failed "$out"/*.log >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')" \
    "$(awk '{ printf "%.2f", $1 + $2 }' "$scratch/time")" "$(find "$out" -name '*.png' | wc -l)"
}

# library_round BINARY: one library run and the ideal; prints the run's seconds, the ideal's,
# their ratio, the ratio of their processor seconds and the files written.
library_round() {
  local run run_cpu ideal ideal_cpu files
  read -r run run_cpu files < <(held_frames_of "$1" "$processors")
  read -r ideal ideal_cpu _ < <(held_frames_of "$1" 1 "$first_processor")
  ideal=$(awk -v serial="$ideal" -v p="$processors" 'BEGIN { printf "%.3f", serial / p }')
  echo "$run $ideal $(awk -v r="$run" -v i="$ideal" 'BEGIN { printf "%.3f", r / i }')" \
    "$(awk -v r="$run_cpu" -v i="$ideal_cpu" 'BEGIN { printf "%.3f", r / i }') $files"
}

echo "$processors processors usable ($(grep -c ^processor /proc/cpuinfo) on the machine);" \
  "$songs songs (each corpus song $copies times); $rounds rounds;" \
  "the ideal on processor $first_processor"
echo "load before: $(uptime)"
ratios="" cpu_ratios="" baseline_ratios="" baseline_cpu_ratios="" pair_ratios=""
for ((round = 1; round <= rounds; ++round)); do
  read -r run ideal ratio cpu_ratio files < <(library_round "$tilegrab")
  printf 'round %d  this build: %8.3f s, ideal %7.3f s, %5.2f x; processor time %5.2f x  (%d files)\n' \
    "$round" "$run" "$ideal" "$ratio" "$cpu_ratio" "$files"
  ratios+="$ratio"$'\n'
  cpu_ratios+="$cpu_ratio"$'\n'
  if [[ -n "${BASELINE:-}" ]]; then
    read -r base_run base_ideal base_ratio base_cpu_ratio _ < <(library_round "$BASELINE")
    printf 'round %d  BASELINE:   %8.3f s, ideal %7.3f s, %5.2f x; processor time %5.2f x\n' \
      "$round" "$base_run" "$base_ideal" "$base_ratio" "$base_cpu_ratio"
    baseline_cpu_ratios+="$base_cpu_ratio"$'\n'
    baseline_ratios+="$base_ratio"$'\n'
    pair_ratios+="$(awk -v a="$run" -v b="$base_run" 'BEGIN { print b / a }')"$'\n'
  fi
done
echo "load after:  $(uptime)"
printf 'library run vs ideal, median of %d rounds: this build %.2f x (processor time %.2f x)' \
  "$rounds" "$(printf '%s' "$ratios" | median)" "$(printf '%s' "$cpu_ratios" | median)"
if [[ -n "${BASELINE:-}" ]]; then
  printf ', BASELINE %.2f x (%.2f x); BASELINE run / this build run %.2f' \
    "$(printf '%s' "$baseline_ratios" | median)" "$(printf '%s' "$baseline_cpu_ratios" | median)" \
    "$(printf '%s' "$pair_ratios" | median)"
fi
printf '\n'
