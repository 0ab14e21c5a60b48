#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference service with demo
# data on loopback, then the desktop app pointed at it. Without a display the
# service keeps running and the browser address is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run

# Only what runs: the service, and the desktop app when there is a display to
# show it on; no test programs.
has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }
targets="murvane-service"
has_display && targets+=" murvane"
MURVANE_BUILD_TARGETS=$targets bash scripts/build.sh build

listen=${MURVANE_LISTEN:-127.0.0.1:8787}
data_dir=${MURVANE_DATA_DIR:-.data}
./build/service/murvane-service --listen "$listen" --data-dir "$data_dir" \
  --web-root client/dist --seed-demo &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT INT TERM

for _ in $(seq 1 100); do
  curl -fsS "http://$listen/api/health" >/dev/null 2>&1 && break
  kill -0 "$service_pid" 2>/dev/null || { echo "[run] the service did not start" >&2; exit 1; }
  sleep 0.1
done

if has_display; then
  echo "[run] starting the desktop app"
  # Chromium's sandbox cannot run as root.
  [ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  ./build/host/app/murvane "$@" || true
else
  echo "[run] no display: open http://$listen/ in a browser (Ctrl+C stops the service)"
  wait "$service_pid"
fi
