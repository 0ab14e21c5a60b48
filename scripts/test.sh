#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: static checks, C++
# tests (also under AddressSanitizer/UBSan), client unit tests, browser
# end-to-end tests, the media server's tests and host tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

step() { echo; echo "== $*"; }
failures=()
run() {
  local name=$1 started=$SECONDS
  shift
  step "$name"
  if "$@"; then
    echo "[ok] $name ($((SECONDS - started)) s)"
  else
    echo "[FAILED] $name ($((SECONDS - started)) s)"
    failures+=("$name")
  fi
}

run "typecheck" npx tsc -p tsconfig.json --noEmit
run "lint" npm run --silent lint
run "clang-format" bash -c "git ls-files -z -- '*.cpp' '*.hpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror"

step "build"
started=$SECONDS
# The update tests point the test build at their own release server.
bash scripts/build.sh build -DMURVANE_UPDATER_ENDPOINT_FROM_ENV=ON
echo "[build took $((SECONDS - started)) s]"
run "C++ tests" ctest --test-dir build --output-on-failure -j2

step "build (AddressSanitizer/UBSan)"
started=$SECONDS
cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMURVANE_SANITIZE=ON -DMURVANE_BUILD_HOST_APP=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
echo "[build took $((SECONDS - started)) s]"
run "C++ tests (sanitizers)" ctest --test-dir build-asan --output-on-failure -j2

run "client unit tests" npm run --silent test:unit
run "browser end-to-end tests" node --import tsx --test --test-concurrency=1 e2e/*.test.ts
run "media server tests" npm run --silent test:media
run "host tests" env QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
  node --import tsx --test --test-concurrency=1 host/tests/*.test.ts

echo
if [ "${#failures[@]}" -gt 0 ]; then
  echo "FAILED: ${failures[*]}"
  exit 1
fi
echo "all test suites passed in $SECONDS s"
