#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine (as root): the Debian
# packages and the npm packages from package-lock.json.
# Usage: scripts/install-deps.sh [run|test]
#   run   what building and running the product needs
#   test  that, plus the browser, display and tools of the tests (the default)
set -euo pipefail
cd "$(dirname "$0")/.."
purpose=${1:-test}

# Building and running the service and the desktop app.
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates curl
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-webengine-dev-tools
  libqt6webenginecore6-bin libgl-dev libx11-dev
  libboost-dev libboost-system-dev libsqlite3-dev libsodium-dev libssl-dev
  libidn2-dev libbrotli-dev zlib1g-dev nlohmann-json3-dev libgtest-dev libgmock-dev sqlite3
  fonts-dejavu-core fonts-noto-color-emoji
  nodejs npm
  minisign
)
# Only the tests and benchmarks.
test_packages=(
  clang-format
  minisign chromium xvfb xauth dbus-x11 sox sqlite3
  dunst xdotool
  espeak-ng
)
case "$purpose" in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# A machine with its own Node.js (node on PATH, not from Debian) keeps it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs/}")
  missing=("${missing[@]/npm/}")
fi
read -r -a missing <<<"${missing[*]:-}"

if [ "${#missing[@]}" -gt 0 ]; then
  echo "[install] apt-get install ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

node_major_minor=$(node -p 'process.versions.node.split(".").slice(0,2).join(".")')
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "[install] Node.js $node_major_minor is too old: the client build needs Node.js 20.19 or newer" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.murvane-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "[install] npm ci"
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
