#!/usr/bin/env bash
# Installs what is missing, builds, and starts both programs on the user's display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "error: no display (DISPLAY is not set); start the programs from a desktop session" >&2
  exit 1
fi

"$BUILD/server/quillon_server" &
server=$!
"$BUILD/terminal/quillon_terminal" &
terminal=$!
trap 'kill $server $terminal 2>/dev/null || true' INT TERM EXIT
wait
