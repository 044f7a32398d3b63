#!/usr/bin/env bash
# The npm packages the tests use as independent readers: ktx-parse, which reads the tool's KTX2
# files. Needs node and npm.
#   install-npm-tools.sh PREFIX   installs them into PREFIX (node_modules/...); does nothing when
#                                 the pinned version is already there. CMake runs this when it
#                                 configures the tests, with PREFIX in the build folder.
#   install-npm-tools.sh          fetches them into npm's own cache only (scripts/bootstrap.sh),
#                                 so that configuring later installs them without the network.
set -euo pipefail
package=ktx-parse
version=2.0.0

command -v npm >/dev/null || { echo "install-npm-tools.sh: npm is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
if [ $# -eq 0 ]; then
  npm cache add --loglevel=error "$package@$version"
  exit 0
fi
prefix=$1
installed="$prefix/node_modules/$package/package.json"
if [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; then exit 0; fi
mkdir -p "$prefix"
echo "installing $package@$version into $prefix"
npm install --prefix "$prefix" --prefer-offline --no-audit --no-fund --loglevel=error "$package@$version"
