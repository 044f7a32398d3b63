#!/usr/bin/env bash
# Fetches the sources of zlib, libpng, libzstd and libjpeg-turbo that cross builds compile into
# the build tree (cmake/cross_deps.cmake): Debian 12's own source packages (upstream tarball and
# Debian's patches), pinned to the versions in bookworm main, through apt with a private source
# list and state, so the machine's apt configuration and packages stay as they are. apt checks
# each file against the signed index; cmake/cross_deps.cmake checks the upstream tarball again
# against its pinned SHA-256.
#
#   scripts/fetch-cross-sources.sh [--mirror URI] [DIR]      # default DIR: build/cross-sources
#
# The archive is the machine's own: the entry of its apt sources (one-line or deb822) that
# gives bookworm main, as a deb-src entry with the same URI and options (Signed-By and the
# rest), so a local mirror or proxy serves the sources as it serves the packages. --mirror URI
# (or BCFORGE_DEBIAN_MIRROR) names another archive of the same layout instead.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/fetch-cross-sources.sh [--mirror URI] [DIR]" >&2; exit 2; }
mirror=${BCFORGE_DEBIAN_MIRROR:-}
dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --mirror) [ $# -ge 2 ] || usage; mirror=$2; shift 2 ;;
    --mirror=*) mirror=${1#--mirror=}; shift ;;
    -*) usage ;;
    *) [ -z "$dir" ] || usage; dir=$1; shift ;;
  esac
done

# name=version of each source package, and the upstream tarball it must yield (whose SHA-256
# cmake/cross_deps.cmake pins). Should a point release replace the Debian revision, the current
# bookworm one is taken instead: its upstream tarball is the same file.
suite=bookworm
sources=(
  "zlib=1:1.2.13.dfsg-1 zlib_1.2.13.dfsg.orig.tar.bz2"
  "libpng1.6=1.6.39-2+deb12u5 libpng1.6_1.6.39.orig.tar.gz"
  "libzstd=1.5.4+dfsg2-5 libzstd_1.5.4+dfsg2.orig.tar.xz"
  "libjpeg-turbo=1:2.1.5-2 libjpeg-turbo_2.1.5.orig.tar.gz"
)

dir=${dir:-build/cross-sources}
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
rm -rf "$state/sources.list.d"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources.list.d"
: >"$state/sources.list"

# Prints the machine's source entry FILE:INDEX (as apt names it: a line of a one-line list, the
# INDEX-th stanza of a deb822 file) as a deb-src entry of $suite main, in the same format.
deb_src_entry() {
  local file=${1%:*} index=${1##*:}
  case $file in
    *.sources)
      awk -v want="$index" -v suite="$suite" '
        /^[ \t]*$/ { if (open) { n++; open = 0 } next }
        /^#/ { next }
        { open = 1 }
        n + 1 != want { next }
        /^[^ \t]/ { field = tolower($0); sub(/:.*/, "", field) }
        field == "types" { if ($0 ~ /^[^ \t]/) print "Types: deb-src"; next }
        field == "suites" { if ($0 ~ /^[^ \t]/) print "Suites: " suite; next }
        field == "components" { if ($0 ~ /^[^ \t]/) print "Components: main"; next }
        { print }' "$file" ;;
    *)
      sed -n "${index}p" "$file" |
        sed -E "s/^[ \t]*deb[ \t]+(\[[^]]*\][ \t]+)?([^ \t]+).*/deb-src \1\2 $suite main/" ;;
  esac
}

if [ -n "$mirror" ]; then
  echo "deb-src $mirror $suite main" >"$state/sources.list"
  origin=$mirror
else
  entry=$(apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(COMPONENT) $(SOURCESENTRY)' |
            awk -v suite="$suite" '$1 == "deb" && $2 == suite && $3 == "main" { print $4; exit }')
  if [ -z "$entry" ]; then
    echo "fetch-cross-sources.sh: the machine's apt sources have no 'deb ... $suite main' entry;" \
         "name an archive with --mirror URI" >&2
    exit 1
  fi
  case ${entry%:*} in
    *.sources) deb_src_entry "$entry" >"$state/sources.list.d/bookworm-src.sources" ;;
    *) deb_src_entry "$entry" >"$state/sources.list" ;;
  esac
  origin="the archive of $entry"
fi
apt_options=(
  -o "Dir::Etc::SourceList=$state/sources.list"
  -o "Dir::Etc::SourceParts=$state/sources.list.d"
  -o "Dir::State::Lists=$state/lists"
  -o "Dir::Cache=$state/cache"
  -o "APT::Sandbox::User=root"   # the downloads land in a directory of the caller's
)
[ "$(id -u)" -eq 0 ] || apt_options=("${apt_options[@]:0:8}")

echo "fetching ${missing[*]} from $origin into $dir"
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
