#!/usr/bin/env bash
# Builds the web client and both C++ programs (service and desktop host).
# Usage: scripts/build.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true

echo "[build] web client"
npm run --silent build:client

echo "[build] C++ ($build_dir)"
cmake -G Ninja -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
