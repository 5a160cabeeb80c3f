#!/usr/bin/env bash
# check-package.sh - builds the Debian package from the release build and checks it: its control
# fields (Depends computed by dpkg-shlibdeps, with no -dev package in it), its files (the copyright
# file and the changelog built from CHANGELOG.md among them) and lintian's verdict, then installs
# it with dpkg, runs the installed /usr/bin/tilegrab and /usr/bin/tilegrab-video on the bundled
# sample, finds the manual pages with man, and purges the package again (also when a check fails).
# It installs into the system, so it runs as root (or through sudo), on a machine where tilegrab is
# not installed otherwise; the tools it needs come from scripts/install-deps.sh --ci.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check-package: $*" >&2
  exit 1
}

sudo_prefix=()
[[ $(id -u) -ne 0 ]] && sudo_prefix=(sudo)

for tool in dpkg-shlibdeps dpkg-parsechangelog lintian man; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh --ci"
done
# The purge at the end must not take away a tilegrab that was there before.
if dpkg-query -W -f='${Status}' tilegrab 2>/dev/null | grep -q 'ok installed'; then
  fail "the tilegrab package is installed already; remove it first (apt remove tilegrab)"
fi
for program in tilegrab tilegrab-video; do
  if [[ -e /usr/bin/$program ]]; then
    fail "/usr/bin/$program exists already and belongs to no package"
  fi
done

version="$(sed -n 's/^project(tilegrab VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
[[ -n "$version" ]] || fail "no version in the project() line of CMakeLists.txt"
arch="$(dpkg --print-architecture)"
deb="build/release/package/tilegrab_${version}_${arch}.deb"

echo "-- building $deb"
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/package/*.deb
cpack --preset release
[[ -f "$deb" ]] || fail "cpack wrote no $deb"

echo "-- control fields"
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == tilegrab ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
for name in Maintainer Section; do
  [[ -n "$(field "$name")" ]] || fail "no $name field"
done
# A synopsis line and a long description below it.
(($(field Description | wc -l) > 1)) || fail "the Description has no long description"

depends="$(field Depends)"
[[ -n "$depends" ]] || fail "Depends is empty (was dpkg-shlibdeps found when cpack ran?)"
# The package names alone, without versions or alternatives.
mapfile -t depended < <(tr ',|' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for package in "${depended[@]}"; do
  if [[ "$package" == *-dev ]]; then
    fail "Depends names the build-only package $package"
  fi
done
names="$(printf '%s\n' "${depended[@]}")"
grep -Eqx 'libisal[0-9]+' <<<"$names" || fail "Depends names no ISA-L runtime library: $depends"
grep -Eqx 'libdeflate[0-9]+' <<<"$names" || fail "Depends names no libdeflate runtime library: $depends"
grep -Eqx 'libicu[0-9]+' <<<"$names" || fail "Depends names no ICU runtime library: $depends"
# tilegrab-video encodes with FFmpeg's libraries.
for library in libavcodec libavformat libswscale libavutil; do
  grep -Eqx "${library}[0-9]+" <<<"$names" || fail "Depends names no $library runtime library: $depends"
done
# The vector kernels use Highway's headers alone; loading its library would cost every run
# milliseconds.
! grep -Eq '^libhwy' <<<"$names" || fail "Depends names the Highway library: $depends"

echo "-- files"
contents="$(dpkg-deb -c "$deb")"
echo "$contents"
for program in tilegrab tilegrab-video; do
  grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$program\$" <<<"$contents" ||
    fail "no executable ./usr/bin/$program owned by root"
  grep -Eq "^-rw-r--r-- root/root .* \./usr/share/man/man1/$program\.1\.gz\$" <<<"$contents" ||
    fail "no ./usr/share/man/man1/$program.1.gz"
  if grep -Eq " \./usr/share/man/man1/$program\.1\$" <<<"$contents"; then
    fail "the package carries the uncompressed manual page of $program as well"
  fi
done
if grep -q ' \./usr/local/' <<<"$contents"; then
  fail "the package installs under /usr/local"
fi
# The content of a file in the package, by its path.
packed() { dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./$1"; }
# The packed page is gzip data and its footer carries the version.
page="$(packed usr/share/man/man1/tilegrab.1.gz | gzip -dc)"
grep -q "^\.TH TILEGRAB 1 .* \"tilegrab $version\"" <<<"$page" ||
  fail "the packed manual page does not show version $version"
for doc in copyright changelog.gz; do
  grep -Eq "^-rw-r--r-- root/root .* \./usr/share/doc/tilegrab/$doc\$" <<<"$contents" ||
    fail "no ./usr/share/doc/tilegrab/$doc"
done
# The changelog's newest entry is this version; lintian below reads the rest of its form.
newest="$(packed usr/share/doc/tilegrab/changelog.gz | gzip -dc |
  dpkg-parsechangelog -l - -S Version)"
[[ "$newest" == "$version" ]] || fail "the packed changelog's newest version is '$newest'"
copyright="$(packed usr/share/doc/tilegrab/copyright)"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  <<<"$copyright" || fail "the copyright file is not in the machine-readable format"

echo "-- lintian"
# Any error or warning fails. A tag the package keeps on purpose goes into
# /usr/share/lintian/overrides/tilegrab, each override below a comment that gives the reason.
lintian --fail-on error,warning "$deb" || fail "lintian finds errors or warnings (above)"
if grep -q ' \./usr/share/lintian/overrides/tilegrab$' <<<"$contents"; then
  packed usr/share/lintian/overrides/tilegrab |
    awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
         !reason { print "override without a reason: " $0; bad = 1 } END { exit bad }' ||
    fail "a lintian override has no comment that gives its reason"
fi

echo "-- installing"
work="$(mktemp -d)"
installed=0
cleanup() {
  if ((installed)); then
    "${sudo_prefix[@]}" dpkg --purge tilegrab >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
installed=1
"${sudo_prefix[@]}" dpkg -i "$deb"
[[ "$(dpkg-query -W -f='${Version}' tilegrab)" == "$version" ]] || fail "dpkg lists another version"

# The installed binary takes the snapshot the build tree's binary takes, and prints nothing.
status=0
/usr/bin/tilegrab samples/demo.cdg "$work/installed.png" 1800 >"$work/stdout" 2>"$work/stderr" ||
  status=$?
((status == 0)) || fail "/usr/bin/tilegrab ended with $status: $(cat "$work/stderr")"
[[ ! -s "$work/stdout" && ! -s "$work/stderr" ]] || fail "/usr/bin/tilegrab printed something"
signature="$(head -c 8 "$work/installed.png" | od -An -tx1 | tr -d ' \n')"
[[ "$signature" == 89504e470d0a1a0a ]] || fail "the snapshot has no PNG signature: $signature"
build/release/src/tilegrab samples/demo.cdg "$work/built.png" 1800
cmp "$work/built.png" "$work/installed.png" ||
  fail "the installed binary's snapshot differs from the build tree's"

# The installed tilegrab-video makes a video of the sample, with the libraries the package
# depends on: an MP4 file (its box "ftyp" at byte 4) and nothing on standard error.
status=0
/usr/bin/tilegrab-video --mode cdeg samples/demo.cdg "$work/installed.mp4" >"$work/stdout" \
  2>"$work/stderr" || status=$?
((status == 0)) || fail "/usr/bin/tilegrab-video ended with $status: $(cat "$work/stderr")"
[[ ! -s "$work/stdout" && ! -s "$work/stderr" ]] || fail "/usr/bin/tilegrab-video printed something"
[[ "$(head -c 8 "$work/installed.mp4" | tail -c 4)" == ftyp ]] ||
  fail "the installed tilegrab-video wrote no MP4 file"
[[ "$(/usr/bin/tilegrab-video --version)" == "tilegrab-video $version" ]] ||
  fail "/usr/bin/tilegrab-video --version does not say $version"

# man -a lists every page found, so one installed under /usr/local does not hide ours.
for program in tilegrab tilegrab-video; do
  pages="$(man -aw "$program")" || fail "man -w $program finds no page"
  grep -qx "/usr/share/man/man1/$program.1.gz" <<<"$pages" ||
    fail "man -w $program does not find /usr/share/man/man1/$program.1.gz"
done

echo "-- purging"
"${sudo_prefix[@]}" dpkg --purge tilegrab
installed=0
for program in tilegrab tilegrab-video; do
  [[ ! -e /usr/bin/$program ]] || fail "/usr/bin/$program is still there after the purge"
  [[ ! -e /usr/share/man/man1/$program.1.gz ]] ||
    fail "the manual page of $program is still there after the purge"
done
echo "-- $deb: all checks passed"
