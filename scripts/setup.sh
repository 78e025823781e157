#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root) and builds the project into build/.
# Sourced by run.sh and test.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUILLON_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  cmake make g++ clang pkg-config dpkg-dev file
  qt6-base-dev qt6-serialport-dev qt6-svg-dev qt6-translations-l10n libgl-dev libxcb1-dev
  fonts-wqy-microhei
  socat xvfb xdotool x11-apps x11-utils imagemagick procps iproute2
  openbox tint2
  libclang-rt-14-dev
  lintian desktop-file-utils libcap2-bin adduser util-linux
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "== installing: ${missing[*]}"
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "error: run as root to install ${missing[*]}" >&2; exit 1; }
    SUDO=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== building in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
