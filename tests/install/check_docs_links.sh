#!/usr/bin/env bash
# check_docs_links.sh - fails when a relative link of the README or of docs/ leads nowhere
#
# usage: check_docs_links.sh SOURCE_DIR
#
# Every link and image `[text](target)` of SOURCE_DIR's README.md and docs/*.md, outside code
# blocks and code spans, whose target names no scheme (http:, mailto: ...) must lead to a file or
# folder that exists, relative to the document's folder; a `#anchor` must name a heading of the
# Markdown file it leads to (of the document itself when no file is named), as the anchors of
# GitHub and most renderers are made: the heading in lower case, without its punctuation, with a
# hyphen for each space, and -1, -2 ... after the second and later of the same name.
set -uo pipefail
export LC_ALL=C.UTF-8

source_dir=$(realpath "$1")
failures=0
links=0

# prose FILE: FILE's lines outside fenced code blocks, each as "NUMBER<tab>TEXT", code spans cut.
prose() {
  awk '
    /^[ \t]*```/ { fenced = !fenced; next }
    !fenced { gsub(/`[^`]*`/, ""); print NR "\t" $0 }
  ' "$1"
}

# anchors FILE: the anchor of every heading of the Markdown file FILE, one a line.
anchors() {
  local heading slug
  declare -A seen=()
  while IFS=$'\t' read -r _ heading; do
    [[ $heading =~ ^#{1,6}[[:space:]]+(.*)$ ]] || continue
    slug=${BASH_REMATCH[1],,}
    slug=$(sed -E 's/[^[:alnum:] _-]//g; s/ /-/g' <<<"$slug")
    if [[ -n ${seen[$slug]+set} ]]; then
      seen[$slug]=$((seen[$slug] + 1))
      echo "$slug-${seen[$slug]}"
    else
      seen[$slug]=0
      echo "$slug"
    fi
  done < <(awk '/^[ \t]*```/ { fenced = !fenced; next } !fenced { print NR "\t" $0 }' "$1")
}

# check_link DOCUMENT LINE TARGET: reports TARGET of DOCUMENT's LINE when it leads nowhere.
check_link() {
  local document=$1 line=$2 target=$3 path anchor file
  links=$((links + 1))
  path=${target%%#*}
  anchor=""
  [[ $target == *'#'* ]] && anchor=${target#*#}
  if [[ -z $path ]]; then
    file=$document
  else
    file="$(dirname "$document")/$path"
  fi
  if [[ ! -e $file ]]; then
    echo "${document#"$source_dir/"}:$line: the link to \"$target\" leads to no file" >&2
    failures=$((failures + 1))
    return
  fi
  if [[ -n $anchor ]] && ! grep -qxF -- "$anchor" <(anchors "$file"); then
    echo "${document#"$source_dir/"}:$line: \"$target\": ${file#"$source_dir/"} has no" \
      "heading with the anchor #$anchor" >&2
    failures=$((failures + 1))
  fi
}

for document in "$source_dir/README.md" "$source_dir"/docs/*.md; do
  [[ -f $document ]] || continue
  while IFS=$'\t' read -r line text; do
    while [[ $text =~ \]\(([^\)[:space:]]+)\) ]]; do
      target=${BASH_REMATCH[1]}
      text=${text#*"${BASH_REMATCH[0]}"}
      [[ $target =~ ^[a-zA-Z][a-zA-Z0-9+.-]*: ]] && continue
      check_link "$document" "$line" "$target"
    done
  done < <(prose "$document")
done

if ((failures > 0)); then
  echo "$failures of $links relative link(s) lead nowhere" >&2
  exit 1
fi
echo "$links relative link(s) lead to a file and, where they name one, a heading"
