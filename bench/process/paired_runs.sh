# paired_runs.sh - what the whole-process benchmarks share: installing their tools, one timed run,
# medians, and two commands timed in turn; sourced by the scripts beside it
#
# A sourcing script runs from the repository's top folder, sets `pairs` (how many A B pairs
# compare runs) and calls prepare_benchmark first.

# prepare_benchmark: installs FFmpeg and GNU time where they are missing (nothing else needs
# them), builds the bench preset, and sets the paths of its programs (tilegrab, video, floor)
# and a scratch folder, removed when the script ends, with `out` in it for the runs to write.
prepare_benchmark() {
  local missing=()
  command -v ffmpeg >/dev/null || missing+=(ffmpeg)
  [[ -x /usr/bin/time ]] || missing+=(time)
  if ((${#missing[@]} > 0)); then
    local sudo_prefix=()
    [[ $(id -u) -ne 0 ]] && sudo_prefix=(sudo)
    "${sudo_prefix[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_prefix[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null
  tilegrab="$PWD/build/bench/src/tilegrab"
  video="$PWD/build/bench/src/video/tilegrab-video"
  floor="$PWD/build/bench/bench/process/held_frames_floor"
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  out="$scratch/out"
}

# run_once COMMAND: runs the shell command into an emptied $out; prints its wall seconds and peak
# memory in KiB. The wall time is taken with the clock's nanoseconds, since GNU time's is in
# hundredths of a second and a snapshot takes about one. A command that runs one program should
# start with exec, so that the peak is that program's.
run_once() {
  rm -rf "$out" && mkdir "$out"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$scratch/time" sh -c "$1" >/dev/null 2>"$scratch/stderr" ||
    { echo "failed: $1" >&2; cat "$scratch/stderr" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }') $(tail -n 1 "$scratch/time")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare LABEL "A command" "B command": A and B in turn, $pairs times; prints the medians of the
# wall times and of the ratios B / A taken pair by pair, so that a drift in the machine's speed
# touches both sides of a ratio alike.
compare() {
  local label="$1" a="$2" b="$3" a_times="" b_times="" ratios="" a_wall b_wall
  for ((pair = 0; pair < pairs; ++pair)); do
    read -r a_wall _ < <(run_once "$a")
    read -r b_wall _ < <(run_once "$b")
    a_times+="$a_wall"$'\n'
    b_times+="$b_wall"$'\n'
    ratios+="$(awk -v a="$a_wall" -v b="$b_wall" 'BEGIN { print (a > 0) ? b / a : 0 }')"$'\n'
  done
  printf '%-44s A %7.3f s  B %7.3f s  B/A %6.2f\n' "$label" \
    "$(printf '%s' "$a_times" | median)" "$(printf '%s' "$b_times" | median)" \
    "$(printf '%s' "$ratios" | median)"
}
