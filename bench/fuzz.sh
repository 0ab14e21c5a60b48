#!/usr/bin/env bash
# Runs every fuzz harness for a while with AddressSanitizer and UBSan, merges
# the inputs that reach new code into the kept corpora (fuzz/corpus/<name>/)
# and prints, per harness, executions, executions per second, corpus size and
# findings.
#
#   bash bench/fuzz.sh [seconds per harness] [harness...]
#
# Defaults: 600 seconds each, every harness. Builds into build-fuzz with clang
# and libFuzzer (installing them from Debian when missing). Runs at the lowest
# CPU priority, one harness at a time. Findings (crash-*, leak-*, timeout-*,
# oom-* inputs and the fuzzer's log) are kept in build-fuzz/findings/<name>/.
# A finding stops that harness's run; fix it and keep the input in the corpus
# as regress-<what>. Files named seed-* and regress-* are never merged away.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
build=${MURVANE_FUZZ_BUILD:-build-fuzz}

need=()
for pkg in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
if [ "${#need[@]}" -gt 0 ]; then
  echo "[fuzz] apt-get install ${need[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMURVANE_FUZZ=ON -DMURVANE_BUILD_HOST_APP=OFF >/dev/null
fi
# MURVANE_FUZZ_NO_BUILD=1 runs the harnesses as they are built.
build_step() { [ -n "${MURVANE_FUZZ_NO_BUILD:-}" ] || nice -n 19 cmake --build "$build" -j"$(nproc)" "$@" >/dev/null; }
if [ "$#" -gt 0 ]; then
  harnesses=("$@")
  build_step --target "${harnesses[@]/#/murvane_fuzz_}"
else
  build_step --target murvane_fuzzers
  harnesses=()
  for binary in "$build"/fuzz/fuzz-*; do harnesses+=("${binary##*/fuzz-}"); done
fi

rows=()
total_findings=0
for name in "${harnesses[@]}"; do
  binary="$build/fuzz/fuzz-$name"
  corpus="fuzz/corpus/$name"
  findings="$build/findings/$name"
  work="$build/work/$name"
  rm -rf "$work" "$findings"
  mkdir -p "$corpus" "$findings" "$work"
  log="$findings/fuzz.log"
  echo "[fuzz] $name for ${seconds}s"
  # New inputs go to the work folder; the kept corpus seeds the run.
  set +e
  nice -n 19 "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/" "$work" "$corpus" >"$log" 2>&1
  status=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # A run stopped by a finding prints no final figures; take its last status line.
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\)\t.*/\1/p' "$log" | tail -1)
  # Keep the hand-written seeds and, of everything else, only a minimal set
  # of inputs that reaches every edge the run reached (libFuzzer's merge keeps
  # what is already in its first folder and adds the fewest, smallest inputs;
  # without hit counts, so the kept corpus stays at a few hundred files).
  minimal="$build/work/$name.minimal"
  rest="$build/work/$name.rest"
  rm -rf "$minimal" "$rest"
  mkdir -p "$minimal" "$rest"
  find "$corpus" -maxdepth 1 -type f \( -name 'seed-*' -o -name 'regress-*' \) \
    -exec cp {} "$minimal/" \;
  find "$corpus" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' -exec cp {} "$rest/" \;
  if nice -n 19 "$binary" -merge=1 -use_counters=0 "$minimal" "$rest" "$work" \
    >"$findings/merge.log" 2>&1; then
    find "$corpus" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' -delete
    find "$minimal" -maxdepth 1 -type f ! -name 'seed-*' ! -name 'regress-*' \
      -exec cp {} "$corpus/" \;
  else
    echo "[fuzz] $name: merge failed, corpus left as it was (see $findings/merge.log)"
  fi
  size=$(find "$corpus" -type f | wc -l)
  crashes=$(find "$findings" -maxdepth 1 -name 'crash-*' | wc -l)
  leaks=$(find "$findings" -maxdepth 1 -name 'leak-*' | wc -l)
  timeouts=$(find "$findings" -maxdepth 1 \( -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  ub=$(grep -c 'runtime error:' "$log" || true)
  found=$((crashes + leaks + timeouts))
  [ "$status" -ne 0 ] && [ "$found" -eq 0 ] && found=1
  total_findings=$((total_findings + found))
  rows+=("$(printf '%-18s %12s %9s %7s %8s %6s %9s %4s' "$name" "${runs:-?}" "${speed:-?}" \
    "$size" "$crashes" "$leaks" "$timeouts" "$ub")")
done

echo
printf '%-18s %12s %9s %7s %8s %6s %9s %4s\n' harness executions exec/s corpus crashes leaks \
  "slow/oom" ub
for row in "${rows[@]}"; do echo "$row"; done
if [ "$total_findings" -gt 0 ]; then
  echo "findings: $total_findings (inputs and logs in $build/findings/)"
  exit 1
fi
echo "no findings"
