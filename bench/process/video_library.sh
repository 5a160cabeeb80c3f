#!/usr/bin/env bash
# video_library.sh - tilegrab-video on a folder of songs against the same songs one after another
#
#   [COPIES=N] bench/process/video_library.sh [PAIRS] [JOBS...]
#
# Makes a library in a scratch folder: every corpus song (N copies of each with COPIES, for a
# library larger than its longest song), each with an MP3 of a tone as long as the song beside
# it. Then, PAIRS times in turn, each run with no video there yet:
#   A  tilegrab-video song.cdg song.mp4, for each song one after another (the sound is found
#      beside it)
#   I  the same with every song on one processor (taskset -c, the first the script may use):
#      divided by the processors, the ideal, what the folder would take if every processor ran
#      one song at a time with nothing lost to sharing
#   B  tilegrab-video library, the folder in one command, with its own choice of jobs
#   L  the longest song alone, which no choice of jobs can make the library's run shorter than
# and prints the medians of the wall times and of the ratios A/B and B/(I/processors) taken pair
# by pair, and, for B,
# its processor time (user and system, its songs' runs included) divided by the usable
# processors, and its wall time against that (1.0 is every processor busy from start to end)
# and against the larger of that and L (1.0 is as short as the run can be), and the share of the
# machine's processor time that no process used meanwhile.
# With JOBS (numbers), each pair also runs B with --jobs N for each, for a curve of the job
# count.
# The load average before and after is printed: on a busy machine the ratios are the figures,
# the times only what they were.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${TILEGRAB_CORPUS_DIR:-../shared/corpus}"
pairs="${1:-3}"
copies="${COPIES:-1}"
shift || true
job_counts=("$@")

source bench/process/paired_runs.sh
prepare_benchmark  # sets video, scratch and out

library="$scratch/library"
mkdir -p "$library"
longest=""
for song in "$corpus"/*.cdg; do
  name="$(basename "$song" .cdg)"
  seconds=$(awk -v bytes="$(stat -c %s "$song")" 'BEGIN { printf "%.3f", bytes / 24 / 300 }')
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=$seconds" \
    -c:a libmp3lame "$scratch/$name.mp3"
  for ((copy = 1; copy <= copies; ++copy)); do
    cp "$song" "$library/$name-$copy.cdg"
    cp "$scratch/$name.mp3" "$library/$name-$copy.mp3"
  done
  if [[ -z "$longest" || $(stat -c %s "$song") -gt $(stat -c %s "$longest") ]]; then
    longest="$song"
  fi
done
longest="$library/$(basename "$longest" .cdg)-1.cdg"
songs=$(find "$library" -name '*.cdg' | wc -l)
processors=$(nproc)
first_processor=$(awk -F '[:,-]' '/^Cpus_allowed_list/ { print $2 + 0 }' /proc/self/status)

# ratio A B: A / B.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0) ? a / b : 0 }'; }

# cpu_ticks: the machine's idle and total processor ticks so far, from /proc/stat.
cpu_ticks() { awk '/^cpu / { idle = $5 + $6; for (i = 2; i <= NF; ++i) total += $i; print idle, total }' /proc/stat; }

# timed COMMAND: runs it after removing every video; prints wall, user and system seconds, and
# the share of the machine's processor time left idle meanwhile (by anyone: on a busy machine
# 0 says the run took every processor time the others left).
timed() {
  find "$library" -name '*.mp4' -delete
  local start end idle_before total_before idle_after total_after
  read -r idle_before total_before < <(cpu_ticks)
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S' -o "$scratch/time" sh -c "$1" >/dev/null 2>"$scratch/stderr" ||
    { echo "failed: $1" >&2; cat "$scratch/stderr" >&2; exit 1; }
  end=$(date +%s%N)
  read -r idle_after total_after < <(cpu_ticks)
  echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }') $(tail -n 1 "$scratch/time")" \
    "$(ratio $((idle_after - idle_before)) $((total_after - total_before)))"
}

one_by_one="for song in '$library'/*.cdg; do '$video' \"\$song\" \"\${song%.cdg}.mp4\" || exit 1; done"
pinned="for song in '$library'/*.cdg; do taskset -c $first_processor '$video' \"\$song\" \"\${song%.cdg}.mp4\" || exit 1; done"

echo "$songs songs of $(du -b "$library"/*.cdg | awk '{ s += $1 } END { printf "%.0f", s / 7200 }') s in all, the longest $(basename "$longest"); $processors processors usable; $pairs pairs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Every pair runs A, L and B with each job count in turn, so that a drift in the machine's load
# touches them alike; the figures are medians over the pairs.
variants=(default "${job_counts[@]}")
declare -A walls usage bound idle
a_walls="" l_walls="" i_walls="" ratios="" ideal_ratios=""
for ((pair = 0; pair < pairs; ++pair)); do
  echo "pair $((pair + 1)): load average $(cut -d' ' -f1-3 /proc/loadavg)"
  read -r a_wall _ < <(timed "$one_by_one")
  read -r i_wall _ < <(timed "$pinned")
  ideal=$(awk -v serial="$i_wall" -v p="$processors" 'BEGIN { print serial / p }')
  i_walls+="$ideal"$'\n'
  read -r l_wall _ < <(timed "exec '$video' '$longest' '${longest%.cdg}.mp4'")
  a_walls+="$a_wall"$'\n'
  l_walls+="$l_wall"$'\n'
  for variant in "${variants[@]}"; do
    jobs_option=""
    [[ $variant != default ]] && jobs_option="--jobs $variant"
    read -r b_wall b_user b_system b_idle < <(timed "exec '$video' $jobs_option '$library'")
    idle[$variant]+="$b_idle"$'\n'
    cpu=$(awk -v u="$b_user" -v s="$b_system" -v p="$processors" 'BEGIN { print (u + s) / p }')
    walls[$variant]+="$b_wall"$'\n'
    usage[$variant]+="$(ratio "$b_wall" "$cpu")"$'\n'
    bound[$variant]+="$(ratio "$b_wall" "$(awk -v c="$cpu" -v l="$l_wall" 'BEGIN { print (c > l) ? c : l }')")"$'\n'
    if [[ $variant == default ]]; then
      ratios+="$(ratio "$a_wall" "$b_wall")"$'\n'
      ideal_ratios+="$(ratio "$b_wall" "$ideal")"$'\n'
    fi
  done
done

printf 'one by one (A)            %7.2f s\n' "$(printf '%s' "$a_walls" | median)"
printf 'longest song alone (L)    %7.2f s\n' "$(printf '%s' "$l_walls" | median)"
printf 'ideal (I / %s)            %7.2f s\n' "$processors" "$(printf '%s' "$i_walls" | median)"
for variant in "${variants[@]}"; do
  label="folder, $variant jobs"
  [[ $variant == default ]] && label="folder (B), default jobs"
  printf '%-25s %7.2f s  wall/(cpu/%s) %5.2f  wall/max(cpu/%s, L) %5.2f  idle %4.1f%%' "$label" \
    "$(printf '%s' "${walls[$variant]}" | median)" "$processors" \
    "$(printf '%s' "${usage[$variant]}" | median)" "$processors" \
    "$(printf '%s' "${bound[$variant]}" | median)" \
    "$(printf '%s' "${idle[$variant]}" | median | awk '{ print $1 * 100 }')"
  [[ $variant == default ]] && printf '  A/B %5.2f  B/ideal %5.2f' \
    "$(printf '%s' "$ratios" | median)" "$(printf '%s' "$ideal_ratios" | median)"
  printf '\n'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
