#!/usr/bin/env bash
# The npm packages the tests and benchmarks use, each at a pinned version: ktx-parse, the
# independent reader of the tool's KTX2 files; typescript, whose compiler checks the JavaScript
# package's types; pngjs, which decodes the corpus for the Node benchmark and the tool's PNGs for
# the web page's test; playwright-core, which drives the system's Chromium in that test (it never
# downloads a browser of its own). Needs node and npm.
#   install-npm-tools.sh PREFIX   installs them into PREFIX (node_modules/...); does nothing when
#                                 the pinned versions are already there. CMake runs this when it
#                                 configures the tests, with PREFIX in the build folder.
#   install-npm-tools.sh          fetches them into npm's own cache only (scripts/bootstrap.sh),
#                                 so that configuring later installs them without the network.
set -euo pipefail
packages=(ktx-parse@2.0.0 typescript@5.9.3 pngjs@7.0.0 playwright-core@1.61.1)

command -v npm >/dev/null || { echo "install-npm-tools.sh: npm is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
if [ $# -eq 0 ]; then
  npm cache add --loglevel=error "${packages[@]}"
  exit 0
fi
prefix=$1
missing=()
for spec in "${packages[@]}"; do
  name=${spec%@*} version=${spec##*@}
  installed="$prefix/node_modules/$name/package.json"
  if ! { [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; }; then missing+=("$spec"); fi
done
[ ${#missing[@]} -gt 0 ] || exit 0
mkdir -p "$prefix"
echo "installing ${missing[*]} into $prefix"
# All pinned packages in one install, so that npm keeps every one of them in the prefix.
npm install --prefix "$prefix" --prefer-offline --no-audit --no-fund --loglevel=error "${packages[@]}"
