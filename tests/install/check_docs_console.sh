#!/usr/bin/env bash
# check_docs_console.sh - fails when a console example of the README or of docs/ no longer shows
# what the binaries print
#
# usage: check_docs_console.sh SOURCE_DIR BINARY SAMPLES_DIR VIDEO_BINARY
#
# The documents are SOURCE_DIR's README.md and docs/*.md, as they are when the check runs, so a new
# page is checked without configuring again. Every ```console block of a document is one terminal
# session: it runs in a fresh folder holding a
# copy of SAMPLES_DIR as samples/ and the folders out/ and out/frames/. A line starting with "$ "
# is a command, and the lines under it are what it must print: for build/release/src/tilegrab
# (run as BINARY) its standard error, with standard output empty; for `echo $?` the exit status
# of the command before. For build/release/src/video/tilegrab-video (run as VIDEO_BINARY) they
# are its standard output and standard error together, and for `ffprobe` (which may be piped into
# `head`) its output. `mkdir -p` runs as it is. Any other command fails the check, since it
# would not be checked: an example that is not meant to run belongs in a ```sh block. The blocks
# that skip_reason names are skipped, and the check says so. A failure report's place
# (`tilegrab: failed at src/input/pack_file.cpp:105`) must name the same source file, but any line
# of it, so that a comment added to the file leaves the examples true.
set -uo pipefail

source_dir=$(realpath "$1")
binary=$(realpath "$2")
samples=$(realpath "$3")
video_binary=$(realpath "$4")
shown_binary=build/release/src/tilegrab
shown_video_binary=build/release/src/video/tilegrab-video

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
blocks=0
skipped=0

fail() {
  echo "$name:$1: $2" >&2
  failures=$((failures + 1))
}

# without_report_lines FILE: FILE with the line number of every failure report's place left out.
without_report_lines() {
  sed -E 's/^(tilegrab(-video)?: failed at src\/[^:]+):[0-9]+$/\1:N/' "$1"
}

# compare LINE COMMAND EXPECTED_FILE ACTUAL_FILE: reports a difference under the document's line.
compare() {
  if ! diff -u --label "$name:$1 shows" --label "the binary prints" \
    <(without_report_lines "$3") <(without_report_lines "$4") >"$work/diff"; then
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

# run_block FIRST_LINE LINES...: runs one console block; FIRST_LINE is the document's line of
# LINES[0].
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
        "$shown_binary "*)
          (cd "$session" && TILEGRAB=$binary bash -c "\"\$TILEGRAB\"${command#"$shown_binary"}") \
            >"$work/stdout" 2>"$work/actual"
          status=$?
          if [[ -s "$work/stdout" ]]; then
            fail "$command_line" "\`$command\` wrote to standard output, which it never does"
          fi
          ;;
        "$shown_video_binary "*)
          (cd "$session" && VIDEO=$video_binary bash -c "\"\$VIDEO\"${command#"$shown_video_binary"}") \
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

# check_document PATH: runs every console block of the document at PATH.
check_document() {
  local block=() in_block=0 number=0 block_start=0 text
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
  done <"$1"
  if ((in_block == 1)); then
    fail "$block_start" "the console block never ends"
  fi
}

documents=0
for document in "$source_dir/README.md" "$source_dir"/docs/*.md; do
  [[ -f $document ]] || continue
  name=${document#"$source_dir/"}
  documents=$((documents + 1))
  check_document "$document"
done

if ((blocks == 0)); then
  name=README.md
  fail 1 "no console block found in $documents document(s)"
fi
if ((failures > 0)); then
  echo "$failures difference(s) in $blocks console block(s)" >&2
  exit 1
fi
echo "$blocks console block(s) of $documents document(s) show what the binaries print;" \
  "$skipped skipped"
