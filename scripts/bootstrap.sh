#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test bcforge. Idempotent: only
# missing packages are installed. Run as root (or with sudo available).
# Arguments: further packages a CI leg or tool needs (scripts/ci-windows.sh: MinGW-w64 and Wine;
# bench/run: the benchmark's libraries).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config   # toolchain
  googletest libgtest-dev            # tests: the installed package; cross builds compile the sources
  libpng-dev libjpeg62-turbo-dev libcli11-dev nlohmann-json3-dev libzstd-dev   # the tool (libzstd: KTX2)
  zstd                               # independent inflater of the KTX2 cross-check
  strace                             # the test that an ordinary run starts no child process
  python3-pil                        # independent DDS decoder for the cross-check tests
  python3-pytest python3-numpy       # the Python package's tests (with python3-pil)
  python3-zstandard                  # its KTX2 supercompression tests
  python3-distributed                # its batches on a Dask cluster (LocalCluster tests)
  python3-pip python3-setuptools python3-wheel mypy   # its wheel-building and type-checking tests
)
packages+=("$@")
# Node runs ktx-parse, the independent KTX2 reader (a nodejs from elsewhere that brings npm counts).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The pinned npm packages into npm's cache: configuring installs them from there into the build folder.
"$(dirname "$0")/install-npm-tools.sh"
