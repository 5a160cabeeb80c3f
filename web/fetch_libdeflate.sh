#!/usr/bin/env bash
# fetch_libdeflate.sh - libdeflate's source as Debian ships it, for the web player's WebAssembly
#
#   web/fetch_libdeflate.sh DIR
#
# The web player inflates a zip's members with libdeflate built into tilegrab.wasm, at the version
# the native build links (Debian 12's libdeflate-dev). This fetches Debian's source package of that
# version with apt-get, checks the upstream tarball in it against the SHA-256 below, and unpacks
# it into DIR/libdeflate-VERSION. Debian's source index is fetched into a folder of its own under
# DIR, from the Debian archive the machine's apt already uses; the machine's apt configuration is
# left as it is. web/CMakeLists.txt runs this where the folder is missing.
set -euo pipefail

version=1.14
debian_version=1.14-1
tarball_sha256=89e7df898c37c3427b0f39aadcf733731321a278771d20fc553f92da8d4808ac

dir="${1:?usage: fetch_libdeflate.sh DIR}"
source_dir="$dir/libdeflate-$version"
if [[ -f "$source_dir/libdeflate.h" ]]; then
  exit 0
fi
state="$dir/libdeflate-apt"
rm -rf "$state"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources.list.d"

# The machine's Debian sources, as source indexes: a one-line list's "deb" lines become
# "deb-src", a deb822 file's "Types: deb" becomes "Types: deb-src".
touch "$state/sources.list"
if [[ -f /etc/apt/sources.list ]]; then
  sed -n 's/^deb\s/deb-src /p' /etc/apt/sources.list >"$state/sources.list"
fi
for list in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$list" ]] || continue
  sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$list" >"$state/sources.list.d/$(basename "$list")"
done

apt_options=(-o "Dir::Etc::SourceList=$state/sources.list"
  -o "Dir::Etc::SourceParts=$state/sources.list.d" -o "Dir::State::Lists=$state/lists"
  -o "Dir::Cache=$state/cache" -o "APT::Sandbox::User=$(id -un)" -qq)
echo "fetching libdeflate $debian_version's source with apt-get" >&2
apt-get "${apt_options[@]}" update
(cd "$state" && apt-get "${apt_options[@]}" source --download-only "libdeflate=$debian_version")

tarball="$state/libdeflate_$version.orig.tar.gz"
if ! echo "$tarball_sha256  $tarball" | sha256sum --check --status; then
  echo "fetch_libdeflate.sh: $tarball is not the libdeflate $version this build was made for" \
    "(its SHA-256 differs)" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$dir"
rm -rf "$state"
