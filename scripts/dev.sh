#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quillbook and builds it:
#   scripts/dev.sh start   install what is missing, build, start the editor
#   scripts/dev.sh test    install what is missing, build, run every test
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${QB_BUILD_DIR:-$ROOT/build}

DEBIAN_PACKAGES=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev qt6-pdf-dev qt6-svg-dev
  libqt6webenginecore6-bin libqt6svg6
  nlohmann-json3-dev libgtest-dev googletest
  util-linux
  libxcb1-dev libxcb-xfixes0-dev libxcb-res0-dev libxcb-keysyms1-dev libgl-dev
  fonts-lxgw-wenkai woff2
  dbus-daemon
  xvfb xauth trayer x11-utils openbox xclip xsel xdotool xcompmgr
  iproute2 chromium zbar-tools
  qt6-translations-l10n
  openssl
  sqlite3 librsvg2-bin
  libreoffice-writer-nogui pandoc unzip poppler-utils qpdf
  cups cups-client printer-driver-cups-pdf
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_debian_packages() {
  local missing=()
  for p in "${DEBIAN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 18 ]; then
    missing+=(nodejs npm)
  elif ! command -v npm >/dev/null; then
    missing+=(npm)
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "[setup] installing: ${missing[*]}" >&2
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

install_npm_packages() {
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    echo "[setup] installing npm packages" >&2
    npm ci --no-audit --no-fund --loglevel=error
  fi
}

build() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
}

run_tests() {
  local status=0
  echo "== native tests" >&2
  (cd "$BUILD" && ctest --output-on-failure -j "$(nproc)") || status=1
  echo "== page tests" >&2
  npx vitest run || status=1
  echo "== end-to-end tests" >&2
  # One file at a time: each starts real instances of the program.
  for f in tests/e2e/*.test.mjs; do
    QUILLBOOK_BIN="$BUILD/quillbook" node --test "$f" || status=1
  done
  return $status
}

case "${1:-}" in
  start)
    install_debian_packages
    install_npm_packages
    build
    exec "$BUILD/quillbook" "${@:2}"
    ;;
  test)
    install_debian_packages
    install_npm_packages
    build
    run_tests
    ;;
  *)
    echo "usage: scripts/dev.sh start|test" >&2
    exit 2
    ;;
esac
