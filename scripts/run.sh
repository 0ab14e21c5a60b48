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
# Voice media goes through the repository's media server (media/); its API
# key and secret are made once per data directory and kept there, owner-only.
mkdir -p "$data_dir"
media_credentials="$data_dir/media-credentials"
if [ ! -s "$media_credentials" ]; then
  (umask 077 && printf 'key=murvane-%s\nsecret=%s\n' "$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')" \
    "$(head -c 36 /dev/urandom | base64 | tr -d '\n')" >"$media_credentials")
fi
chmod 600 "$media_credentials"
media_key=$(sed -n 's/^key=//p' "$media_credentials")
media_secret=$(sed -n 's/^secret=//p' "$media_credentials")
media_listen=${MURVANE_MEDIA_LISTEN:-127.0.0.1:7880}

MURVANE_LIVEKIT_URL="ws://$media_listen" MURVANE_LIVEKIT_API_KEY="$media_key" \
  MURVANE_LIVEKIT_API_SECRET="$media_secret" \
  ./build/service/murvane-service --listen "$listen" --data-dir "$data_dir" \
  --web-root client/dist --seed-demo &
service_pid=$!
MURVANE_MEDIA_API_KEY="$media_key" MURVANE_MEDIA_API_SECRET="$media_secret" \
  MURVANE_MEDIA_WEBHOOK_URL="http://$listen/api/voice/webhook" \
  node --import tsx media/src/main.ts --listen "$media_listen" &
media_pid=$!
trap 'kill "$service_pid" "$media_pid" 2>/dev/null || true; wait "$service_pid" "$media_pid" 2>/dev/null || true' EXIT INT TERM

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
