#!/usr/bin/env bash
# lint_man_page.sh - fails when mandoc or groff warns about the manual page given as $1
set -euo pipefail
page="$1"
skip=77
linted=0

if command -v mandoc >/dev/null; then
  mandoc -T lint -W warning "$page"
  linted=1
fi
if command -v groff >/dev/null; then
  warnings="$(groff -ww -man -z "$page" 2>&1)"
  if [[ -n "$warnings" ]]; then
    echo "$warnings" >&2
    exit 1
  fi
  linted=1
fi
if ((linted == 0)); then
  echo "neither mandoc nor groff is installed" >&2
  exit "$skip"
fi
