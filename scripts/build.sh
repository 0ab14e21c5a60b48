#!/usr/bin/env bash
# Builds the web client and the C++ programs, skipping what is up to date.
# Usage: scripts/build.sh [build-dir] [extra cmake args...]
# MURVANE_BUILD_TARGETS names the C++ targets to build (default: all of them,
# tests included); MURVANE_BUILD_HOST=OFF in the cmake args leaves out the
# desktop host.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true

# The client is rebuilt only when its sources, its packages or its build
# settings changed since the last build: an unchanged client/dist also keeps
# the host from compressing and relinking it again.
client_stamp=client/.dist-stamp
client_settings="service=${MURVANE_SERVICE_ORIGIN:-} web=${MURVANE_WEB_ORIGIN:-}"
client_fresh() {
  [ -f client/dist/index.html ] && [ -f "$client_stamp" ] &&
    [ "$(cat "$client_stamp")" = "$client_settings" ] &&
    [ -z "$(find client assets package.json package-lock.json tsconfig.json \
      -path client/dist -prune -o -newer "$client_stamp" -type f -print -quit)" ]
}
if client_fresh; then
  echo "[build] web client is up to date"
else
  echo "[build] web client"
  rm -f "$client_stamp"
  npm run --silent build:client
  printf '%s' "$client_settings" >"$client_stamp"
fi

targets=()
read -r -a targets <<<"${MURVANE_BUILD_TARGETS:-}"
if [ ! -f "$build_dir/build.ninja" ]; then
  # Core-minutes measured on a 2-core machine: the service alone about 12,
  # with the desktop app about 24, every program and test about 40.
  case " ${targets[*]:-all} " in
    " all ") core_minutes=40 ;;
    *" murvane "*) core_minutes=24 ;;
    *) core_minutes=12 ;;
  esac
  echo "[build] first C++ build in $build_dir: this takes about" \
    "$((core_minutes / $(nproc) + 1)) minutes on $(nproc) cores; later builds only redo what changed"
fi
echo "[build] C++ ($build_dir${targets[*]:+: ${targets[*]}})"
cmake -G Ninja -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" ${targets[@]:+--target "${targets[@]}"}
