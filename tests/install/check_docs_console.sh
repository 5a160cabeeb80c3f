#!/usr/bin/env bash
# check_readme_console.sh - fails when a console example of the README no longer shows what the
# binary prints
#
# usage: check_readme_console.sh README BINARY SAMPLES_DIR VIDEO_BINARY
#
# Every ```console block of README is one terminal session: it runs in a fresh folder holding a
# copy of SAMPLES_DIR as samples/ and the folders out/ and out/frames/. A line starting with "$ "
# is a command, and the lines under it are what it must print: for build/release/src/tilegrab
# (run as BINARY) its standard error, with standard output empty; for `echo $?` the exit status
# of the command before. For build/release/src/video/tilegrab-video (run as VIDEO_BINARY) they
# are its standard output and standard error together, and for `ffprobe` (which may be piped into
# `head`) its output. `mkdir -p` runs as it is. Any other command fails the check, since it
# would not be checked: an example that is not meant to run belongs in a ```sh block. The blocks
# that skip_reason names are skipped, and the check says so.
set -uo pipefail

readme=$1
name=$(basename "$readme")
binary=$(realpath "$2")
samples=$(realpath "$3")
video_binary=$(realpath "$4")
readme_binary=build/release/src/tilegrab
readme_video_binary=build/release/src/video/tilegrab-video

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
blocks=0
skipped=0

fail() {
  echo "$name:$1: $2" >&2
  failures=$((failures + 1))
}

# compare LINE COMMAND EXPECTED_FILE ACTUAL_FILE: reports a difference under the README line.
compare() {
  if ! diff -u --label "$name:$1 shows" --label "the binary prints" "$3" "$4" >"$work/diff"; then
    fail "$1" "\`$2\` prints something else:"
    cat "$work/diff" >&2
  fi
}

# skip_reason LINES...: why a console block cannot run here; nothing when it can.
skip_reason() {
  local line
  for line in "$@"; do
    case $line in
      '$ parallel '*)
        echo "GNU parallel's example needs parallel, which no build step installs, and its joblog" \
          "shows run times that differ from run to run"
        return
        ;;
    esac
  done
}

# run_block FIRST_LINE LINES...: runs one console block; FIRST_LINE is the README line of LINES[0].
run_block() {
  local line_number=$1 session="$work/session" command="" command_line=0 status=0 line reason
  shift
  reason=$(skip_reason "$@")
  if [[ -n $reason ]]; then
    echo "$name:$line_number: skipped: $reason"
    skipped=$((skipped + 1))
    return
  fi
  rm -rf "$session"
  mkdir -p "$session/out/frames"
  cp -R "$samples" "$session/samples"
  : >"$work/expected"
  : >"$work/actual"
  for line in "$@" '$ '; do  # the empty command at the end closes the last one
    if [[ $line == '$ '* ]]; then
      if [[ -n $command ]]; then
        compare "$command_line" "$command" "$work/expected" "$work/actual"
      fi
      command=${line#'$ '}
      command_line=$line_number
      : >"$work/expected"
      : >"$work/actual"
      case $command in
        '') ;;
        "$readme_binary "*)
          (cd "$session" && TILEGRAB=$binary bash -c "\"\$TILEGRAB\"${command#"$readme_binary"}") \
            >"$work/stdout" 2>"$work/actual"
          status=$?
          if [[ -s "$work/stdout" ]]; then
            fail "$command_line" "\`$command\` wrote to standard output, which it never does"
          fi
          ;;
        "$readme_video_binary "*)
          (cd "$session" && VIDEO=$video_binary bash -c "\"\$VIDEO\"${command#"$readme_video_binary"}") \
            >"$work/actual" 2>&1
          status=$?
          ;;
        'ffprobe '*)
          (cd "$session" && bash -c "$command") >"$work/actual" 2>&1
          status=$?
          ;;
        'echo $?')
          echo "$status" >"$work/actual"
          status=0
          ;;
        'mkdir -p '*)
          (cd "$session" && bash -c "$command") >"$work/actual" 2>&1
          status=$?
          ;;
        *)
          fail "$command_line" "\`$command\` is not a command this check runs (use a \`\`\`sh block)"
          command=""
          ;;
      esac
    else
      printf '%s\n' "$line" >>"$work/expected"
    fi
    line_number=$((line_number + 1))
  done
  blocks=$((blocks + 1))
}

block=()
in_block=0
number=0
while IFS= read -r text; do
  number=$((number + 1))
  if ((in_block == 0)); then
    if [[ $text == '```console' ]]; then
      in_block=1
      block=()
      block_start=$((number + 1))
    fi
  elif [[ $text == '```' ]]; then
    in_block=0
    run_block "$block_start" "${block[@]}"
  else
    block+=("$text")
  fi
done <"$readme"

if ((in_block == 1)); then
  fail "$block_start" "the console block never ends"
fi
if ((blocks == 0)); then
  fail 1 "no console block found"
fi
if ((failures > 0)); then
  echo "$failures difference(s) in $blocks console block(s)" >&2
  exit 1
fi
echo "$blocks console block(s) show what the binary prints; $skipped skipped"
