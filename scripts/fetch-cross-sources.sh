#!/usr/bin/env bash
# Fetches the sources of zlib, libpng and libzstd that cross builds compile into the build tree
# (cmake/cross_deps.cmake): Debian 12's own source packages (upstream tarball and Debian's
# patches), pinned to the versions in bookworm main, through apt with a private source list and
# state, so the machine's apt configuration and packages stay as they are. apt checks each file
# against the signed index; cmake/cross_deps.cmake checks the upstream tarball again against
# its pinned SHA-256.
#
#   scripts/fetch-cross-sources.sh [DIR]      # default: build/cross-sources
#
# BCFORGE_DEBIAN_MIRROR overrides the mirror (default http://deb.debian.org/debian).
set -euo pipefail
cd "$(dirname "$0")/.."

# name=version of each source package, and the upstream tarball it must yield (whose SHA-256
# cmake/cross_deps.cmake pins). Should a point release replace the Debian revision, the current
# bookworm one is taken instead: its upstream tarball is the same file.
sources=(
  "zlib=1:1.2.13.dfsg-1 zlib_1.2.13.dfsg.orig.tar.bz2"
  "libpng1.6=1.6.39-2+deb12u5 libpng1.6_1.6.39.orig.tar.gz"
  "libzstd=1.5.4+dfsg2-5 libzstd_1.5.4+dfsg2.orig.tar.xz"
)

dir=${1:-build/cross-sources}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

missing=()
for entry in "${sources[@]}"; do
  read -r package tarball <<<"$entry"
  debian=("$dir/${tarball%%.orig.tar.*}"-*.debian.tar.*)
  [ -s "$dir/$tarball" ] && [ -s "${debian[0]}" ] || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "cross sources present in $dir"
  exit 0
fi

command -v apt-get >/dev/null || { echo "fetch-cross-sources.sh: needs apt-get (Debian)" >&2; exit 1; }
state="$dir/.apt"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources.list.d"
mirror=${BCFORGE_DEBIAN_MIRROR:-http://deb.debian.org/debian}
echo "deb-src $mirror bookworm main" >"$state/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$state/sources.list"
  -o "Dir::Etc::SourceParts=$state/sources.list.d"
  -o "Dir::State::Lists=$state/lists"
  -o "Dir::Cache=$state/cache"
  -o "APT::Sandbox::User=root"   # the downloads land in a directory of the caller's
)
[ "$(id -u)" -eq 0 ] || apt_options=("${apt_options[@]:0:8}")

echo "fetching ${missing[*]} from $mirror into $dir"
apt-get -qq "${apt_options[@]}" update
for package in "${missing[@]}"; do
  (cd "$dir" && { apt-get -qq "${apt_options[@]}" source --download-only "$package" 2>/dev/null ||
                  apt-get -qq "${apt_options[@]}" source --download-only "${package%%=*}"; })
done
for entry in "${sources[@]}"; do
  read -r package tarball <<<"$entry"
  [ -s "$dir/$tarball" ] || { echo "fetch-cross-sources.sh: $package gave no $tarball" >&2; exit 1; }
done
ls -l "$dir"/*.tar.*
