#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root) and builds the project into build/.
# Sourced by run.sh, test.sh and bench.sh; bench.sh sets QUILLON_BENCH=1 (its packages too),
# QUILLON_BUILD_DIR, QUILLON_BUILD_TYPE and QUILLON_BUILD_TARGETS.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUILLON_BUILD_DIR:-$ROOT/build}"
BUILD_TYPE="${QUILLON_BUILD_TYPE:-RelWithDebInfo}"

PACKAGES=(
  cmake make g++ clang pkg-config dpkg-dev file
  qt6-base-dev qt6-serialport-dev qt6-svg-dev qt6-translations-l10n libgl-dev libxcb1-dev
  libfontconfig-dev
  fonts-wqy-microhei fonts-noto-cjk fonts-wqy-zenhei fonts-arphic-uming
  socat xvfb xdotool x11-apps x11-utils imagemagick procps iproute2 nftables
  openbox tint2 xfwm4 dbus-daemon dbus-bin dunst xfce4-notifyd at-spi2-core python3-pyatspi
  libclang-rt-14-dev
  lintian desktop-file-utils libcap2-bin adduser util-linux
  libssl-dev openssl
  mosquitto mosquitto-clients libmosquitto-dev
  libqt6sql6-sqlite libqt6sql6-psql postgresql
)
# Only for the benchmark: Debian's ser2net is its reference (it ships a service that stays idle
# without a configuration); strace counts the system calls per frame.
BENCH_PACKAGES=(ser2net strace)
if [ "${QUILLON_BENCH:-0}" = 1 ]; then
  PACKAGES+=("${BENCH_PACKAGES[@]}")
fi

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

echo "== building in $BUILD ($BUILD_TYPE)"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
TARGETS=()
for t in ${QUILLON_BUILD_TARGETS:-}; do
  TARGETS+=(--target "$t")
done
cmake --build "$BUILD" -j "$(nproc)" "${TARGETS[@]}"
