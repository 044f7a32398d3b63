#!/usr/bin/env bash
# Installs the npm packages the tests and benchmarks use into build/tools/npm (shared by every
# build preset), each at a pinned version: ktx-parse, the independent reader of the tool's KTX2
# files; typescript, whose compiler checks the JavaScript package's types; pngjs, which decodes
# the corpus for the Node benchmark. Needs node and npm; does nothing when the pinned versions
# are already there. Run by bootstrap.sh, and by CMake when it configures the tests and finds a
# package missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$root/build/tools/npm"
packages=(ktx-parse@2.0.0 typescript@5.9.3 pngjs@7.0.0)

missing=()
for spec in "${packages[@]}"; do
  name=${spec%@*} version=${spec##*@}
  installed="$prefix/node_modules/$name/package.json"
  if ! { [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; }; then missing+=("$spec"); fi
done
[ ${#missing[@]} -gt 0 ] || exit 0
command -v npm >/dev/null || { echo "install-npm-tools.sh: npm is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
mkdir -p "$prefix"
echo "installing ${missing[*]} into $prefix"
# All pinned packages in one install, so that npm keeps every one of them in the prefix.
npm install --prefix "$prefix" --no-audit --no-fund --loglevel=error "${packages[@]}"
