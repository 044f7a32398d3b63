#!/usr/bin/env bash
# CI leg: WebAssembly. The library built with Debian's emscripten (preset wasm, build/wasm) and
# tested under Node: the block tables, the lane wrapper, every kernel against the scalar
# encoders and the whole-image goldens at the scalar and the SIMD128 level, the module's exports
# and its instructions (no relaxed SIMD, no fused multiply-add); then the npm package, packed and
# tested (the native library's bytes, texture files against the native tool's, the worker pool,
# the tarball installed offline and used from ESM, CommonJS and TypeScript); the web page in
# headless Chromium against the native tool (web/test/page.test.mjs); and one short run of the
# Node benchmark. Installs emscripten, wabt (wasm-objdump), chromium and the pinned npm tools if
# missing, and fetches Debian's libzstd source as the cross builds do (the texture module's).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh emscripten wabt chromium
scripts/fetch-cross-sources.sh

jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4   # a shared machine

# The browser test's references come from the native tool of the release build, which the test
# workflow leaves in build/release; run alone, this leg builds the tool there itself.
[ -f build/release/CMakeCache.txt ] || cmake --preset release
cmake --build --preset release --target bcforge_cli -j"$jobs"

cmake --preset wasm   # BCFORGE_NATIVE_TOOL: build/release/bin/bcforge
cmake --build --preset wasm -j"$jobs"
# Here a missing browser or tool fails the browser test instead of skipping it.
BCFORGE_REQUIRE_BROWSER=1 ctest --preset wasm -j"$jobs"
# The Node benchmark once, briefly: every row runs and gives the same bytes (the native rows
# only where a native tree has the timer).
node bench/node_bench.mjs --quick --json build/wasm/results-node-quick.json
