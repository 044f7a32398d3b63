#!/usr/bin/env bash
# Installs the npm packages the tests use as independent readers into build/tools/npm (shared by
# every build preset): ktx-parse, which reads the tool's KTX2 files. Needs node and npm; does
# nothing when the pinned version is already there. Run by bootstrap.sh, and by CMake when it
# configures the tests and finds the package missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$root/build/tools/npm"
package=ktx-parse
version=2.0.0

installed="$prefix/node_modules/$package/package.json"
if [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; then exit 0; fi
command -v npm >/dev/null || { echo "install-npm-tools.sh: npm is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
mkdir -p "$prefix"
echo "installing $package@$version into $prefix"
npm install --prefix "$prefix" --no-audit --no-fund --loglevel=error "$package@$version"
