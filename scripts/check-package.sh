#!/usr/bin/env bash
# check-package.sh - builds the Debian packages tilegrab and tilegrab-video from the release build
# and checks them: their control fields (Depends computed by dpkg-shlibdeps, with no -dev package
# in it and no FFmpeg library in tilegrab's), their files (each its own program, manual page,
# copyright file and changelog built from CHANGELOG.md, and nothing else) and lintian's verdict,
# then installs them with dpkg one after the other, runs the installed /usr/bin/tilegrab and
# /usr/bin/tilegrab-video on the bundled sample, finds the manual pages with man, and purges both
# again (also when a check fails).
# It installs into the system, so it runs as root (or through sudo), on a machine where neither
# package is installed otherwise; the tools it needs come from scripts/install-deps.sh --ci.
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
# Each package installs the program of its own name.
packages=(tilegrab tilegrab-video)
# The purge at the end must not take away a package or a program that was there before.
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    fail "the $package package is installed already; remove it first (apt remove $package)"
  fi
  if [[ -e /usr/bin/$package ]]; then
    fail "/usr/bin/$package exists already and belongs to no package"
  fi
done

version="$(sed -n 's/^project(tilegrab VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)"
[[ -n "$version" ]] || fail "no version in the project() line of CMakeLists.txt"
arch="$(dpkg --print-architecture)"
deb_of() { echo "build/release/package/${1}_${version}_${arch}.deb"; }

echo "-- building the packages"
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/package/*.deb
cpack --preset release
for package in "${packages[@]}"; do
  [[ -f "$(deb_of "$package")" ]] || fail "cpack wrote no $(deb_of "$package")"
done
written="$(ls build/release/package/*.deb)"
(($(wc -l <<<"$written") == ${#packages[@]})) || fail "cpack wrote other packages too: $written"

# The package names that a Depends field lists, one a line, without versions or alternatives.
depended_names() { tr ',|' '\n' <<<"$1" | sed 's/^ *//; s/[ (].*//'; }

# A control field of the package file $deb (set by the caller).
field() { dpkg-deb -f "$deb" "$1"; }
# The content of a file in the package file $deb, by its path.
packed() { dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./$1"; }

# check_fields PACKAGE: the control fields, and the runtime libraries Depends names. The program
# of each package needs its own: both read zipped songs with libzip, tilegrab writes PNG files
# with ISA-L and libdeflate, and tilegrab-video encodes with FFmpeg's libraries, which tilegrab
# must not pull in.
check_fields() {
  local package=$1 deb depends names library
  deb="$(deb_of "$package")"
  echo "-- $package: control fields"
  dpkg-deb -I "$deb"
  [[ "$(field Package)" == "$package" ]] || fail "$deb: Package is '$(field Package)'"
  [[ "$(field Version)" == "$version" ]] || fail "$package: Version is '$(field Version)', not $version"
  [[ "$(field Architecture)" == "$arch" ]] || fail "$package: Architecture is '$(field Architecture)'"
  for name in Maintainer Section; do
    [[ -n "$(field "$name")" ]] || fail "$package has no $name field"
  done
  # A synopsis line and a long description below it.
  (($(field Description | wc -l) > 1)) || fail "$package: the Description has no long description"
  synopses+=("$(field Description | head -n 1)")
  # tilegrab-video comes from the same source; its own Source field says so.
  [[ "$(field Source)" == "" || "$(field Source)" == tilegrab ]] ||
    fail "$package: Source is '$(field Source)'"

  depends="$(field Depends)"
  [[ -n "$depends" ]] || fail "$package: Depends is empty (was dpkg-shlibdeps found when cpack ran?)"
  names="$(depended_names "$depends")"
  if grep -E -e '-dev$' <<<"$names"; then
    fail "$package: Depends names build-only packages (above): $depends"
  fi
  grep -Eqx 'libicu[0-9]+' <<<"$names" || fail "$package: Depends names no ICU runtime library: $depends"
  # The vector kernels use Highway's headers alone; loading its library would cost every run
  # milliseconds.
  ! grep -Eq '^libhwy' <<<"$names" || fail "$package: Depends names the Highway library: $depends"
  grep -Eqx 'libzip[0-9]+' <<<"$names" || fail "$package: Depends names no libzip runtime library: $depends"
  case $package in
    tilegrab)
      for library in libisal libdeflate; do
        grep -Eqx "${library}[0-9]+" <<<"$names" ||
          fail "tilegrab: Depends names no $library runtime library: $depends"
      done
      if grep -E '^(libav|libsw|libpostproc|libx264)' <<<"$names"; then
        fail "tilegrab: Depends names FFmpeg's libraries (above), which only tilegrab-video uses"
      fi
      ;;
    tilegrab-video)
      for library in libavcodec libavformat libswscale libswresample libavutil libavfilter; do
        grep -Eqx "${library}[0-9]+" <<<"$names" ||
          fail "tilegrab-video: Depends names no $library runtime library: $depends"
      done
      ;;
  esac
}

# check_files PACKAGE: exactly the package's own files, owned by root, and what is in them.
check_files() {
  local package=$1 deb contents files expected page newest copyright
  deb="$(deb_of "$package")"
  echo "-- $package: files"
  contents="$(dpkg-deb -c "$deb")"
  echo "$contents"
  if grep -v ' root/root ' <<<"$contents"; then
    fail "$package: entries not owned by root/root (above)"
  fi
  # Every entry but the folders, by path. A lintian override is the one file a package may add.
  files="$(awk '$1 !~ /^d/ { print $NF }' <<<"$contents" |
    grep -vx "\./usr/share/lintian/overrides/$package" | sort)"
  expected="$(printf '%s\n' "./usr/bin/$package" "./usr/share/doc/$package/changelog.gz" \
    "./usr/share/doc/$package/copyright" "./usr/share/man/man1/$package.1.gz" | sort)"
  [[ "$files" == "$expected" ]] ||
    fail "$package holds other files than its own:"$'\n'"$(diff <(echo "$expected") <(echo "$files"))"
  grep -Eq "^-rwxr-xr-x .* \./usr/bin/$package\$" <<<"$contents" ||
    fail "$package: ./usr/bin/$package is not executable"
  if grep -E '^-' <<<"$contents" | grep -v " \./usr/bin/" | grep -v '^-rw-r--r-- '; then
    fail "$package: files other than the program that are not mode 644 (above)"
  fi

  # The packed page is gzip data and its footer carries the version.
  page="$(packed "usr/share/man/man1/$package.1.gz" | gzip -dc)"
  grep -q "^\.TH ${package^^} 1 .* \"tilegrab $version\"" <<<"$page" ||
    fail "$package: the packed manual page does not show version $version"
  # The changelog's newest entry is this version; lintian below reads the rest of its form.
  newest="$(packed "usr/share/doc/$package/changelog.gz" | gzip -dc |
    dpkg-parsechangelog -l - -S Version)"
  [[ "$newest" == "$version" ]] || fail "$package: the packed changelog's newest version is '$newest'"
  copyright="$(packed "usr/share/doc/$package/copyright")"
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    <<<"$copyright" || fail "$package: the copyright file is not in the machine-readable format"
  # Its first paragraph says what the package's own program is made of.
  grep -q "^Comment: /usr/bin/$package " <<<"$copyright" ||
    fail "$package: the copyright file's Comment does not describe /usr/bin/$package"

  if grep -q " \./usr/share/lintian/overrides/$package\$" <<<"$contents"; then
    packed "usr/share/lintian/overrides/$package" |
      awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
           !reason { print "override without a reason: " $0; bad = 1 } END { exit bad }' ||
      fail "$package: a lintian override has no comment that gives its reason"
  fi
}

synopses=()
for package in "${packages[@]}"; do
  check_fields "$package"
  check_files "$package"
done
[[ "${synopses[0]}" != "${synopses[1]}" ]] || fail "both packages have the synopsis '${synopses[0]}'"

echo "-- lintian"
# Any error or warning fails. A tag a package keeps on purpose goes into
# /usr/share/lintian/overrides/<package>, each override below a comment that gives the reason
# (checked above).
lintian --fail-on error,warning "$(deb_of tilegrab)" "$(deb_of tilegrab-video)" ||
  fail "lintian finds errors or warnings (above)"

work="$(mktemp -d)"
# What this run installed, so that a failing check still purges it.
declare -A installed=()
cleanup() {
  local package
  for package in "${!installed[@]}"; do
    "${sudo_prefix[@]}" dpkg --purge "$package" >/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
# install_package PACKAGE: installs it with dpkg, which refuses when a package it depends on is
# missing.
install_package() {
  installed[$1]=1
  "${sudo_prefix[@]}" dpkg -i "$(deb_of "$1")"
  [[ "$(dpkg-query -W -f='${Version}' "$1")" == "$version" ]] || fail "dpkg lists another version of $1"
}
# purge_package PACKAGE: purges it, and its program and manual page are gone.
purge_package() {
  "${sudo_prefix[@]}" dpkg --purge "$1"
  unset "installed[$1]"
  [[ ! -e /usr/bin/$1 ]] || fail "/usr/bin/$1 is still there after the purge"
  [[ ! -e /usr/share/man/man1/$1.1.gz ]] || fail "the manual page of $1 is still there after the purge"
}

# tilegrab alone: it needs nothing of tilegrab-video's.
echo "-- installing tilegrab"
install_package tilegrab
[[ ! -e /usr/bin/tilegrab-video ]] || fail "installing tilegrab brought /usr/bin/tilegrab-video"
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

echo "-- installing tilegrab-video"
install_package tilegrab-video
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
for program in "${packages[@]}"; do
  pages="$(man -aw "$program")" || fail "man -w $program finds no page"
  grep -qx "/usr/share/man/man1/$program.1.gz" <<<"$pages" ||
    fail "man -w $program does not find /usr/share/man/man1/$program.1.gz"
done

echo "-- purging"
purge_package tilegrab-video
[[ -x /usr/bin/tilegrab ]] || fail "purging tilegrab-video took /usr/bin/tilegrab too"
purge_package tilegrab
echo "-- $(deb_of tilegrab), $(deb_of tilegrab-video): all checks passed"
