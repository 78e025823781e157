#!/usr/bin/env bash
# Installs what is missing, builds, and shows the whole road: simulated alarm units on COM1 and
# COM2 of a demo terminal directory, quillon_server and quillon_terminal.
# With a reachable display the windows are yours to click. Without one (or with --headless) it
# starts its own Xvfb, clicks the road itself and exits 0 only if alarm unit 2 received
# 声音1+闪光 (01 10 00 1A 00 01 01 CE 18) with a good CRC.
set -euo pipefail

headless_forced=0
case "${1:-}" in
  "") ;;
  --headless) headless_forced=1 ;;
  *) echo "usage: bash scripts/run.sh [--headless]" >&2; exit 2 ;;
esac

source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

DEMO="$BUILD/demo"
SHOTS="${QUILLON_SCREENSHOT_DIR:-$ROOT/docs/tmp}"
SERVER_PORT=50000
WINDOW_WAIT=15    # seconds for a window to show
LISTEN_WAIT=5     # seconds for the server to listen after the click
CONNECT_WAIT=10   # seconds: the terminal pings after 1 s and connects after 2 s
PORTS_WAIT=15     # seconds: announcement 1 s after connecting, the serial timer 5 s later
FRAME_WAIT=3      # seconds for a command to reach its unit
STOP_WAIT=3       # seconds for a process to end after SIGTERM
EXPECTED="COM2 01 10 00 1A 00 01 01 CE 18 CRC ok"

# Click points in window coordinates (the windows have fixed layouts; see README).
SERVER_LISTEN=(700 144)  # 开始侦听
SERVER_ROW1=(210 65)     # row 1 of the terminal grid, address column
SERVER_UNIT2=(470 300)   # alarm unit 2
SERVER_SOUND1=(468 352)  # 声音1+闪光
TERMINAL_CONNECT=(692 59) # 开始联接 / 停止联接
TERMINAL_TEST1=(713 218)  # 测试选择 of alarm unit 1
TERMINAL_ALL_OFF=(668 360) # 全关闭 in the serial test panel

pids=()
cleanup() {
  local pid deadline
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  deadline=$((SECONDS + STOP_WAIT))
  for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'echo; echo "== interrupted"; exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "error: $*" >&2
  exit 1
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

port_listening() {
  [ -n "$(ss -Hltn "sport = :$1")" ]
}

# The visible window of process $1 whose title matches $2 whole; fails when there is none.
window_of() {
  xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1 | grep .
}

find_window() {
  wait_for "$WINDOW_WAIT" window_of "$1" "$2" >/dev/null && window_of "$1" "$2"
}

click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

terminal_connected() {
  [ -n "$(ss -Htn state established "( dport = :$1 )")" ]
}

# Whether process $1 holds device $2 open.
holds_open() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && return 0
  done
  return 1
}

# The demo program directories: copies of the programs, the default Save.ini beside the
# terminal, and a runtime directory for each program's single-copy lock.
rm -rf "$DEMO"
mkdir -p "$DEMO/server" "$DEMO/terminal" "$DEMO/runtime-server" "$DEMO/runtime-terminal"
chmod 700 "$DEMO/runtime-server" "$DEMO/runtime-terminal"
# Each window module goes beside its program, where the program loads it from.
cp "$BUILD/server/quillon_server" "$BUILD/server/quillon_server_window.so" "$DEMO/server/"
cp "$BUILD/terminal/quillon_terminal" "$BUILD/terminal/quillon_terminal_window.so" \
  "$ROOT/terminal/Save.ini" "$DEMO/terminal/"
TERMINAL_TITLE=$(iconv -f GBK -t UTF-8 "$DEMO/terminal/Save.ini" | tr -d '\r' | sed -n 's/^Softname=//p')
[ -n "$TERMINAL_TITLE" ] || fail "no Softname in $DEMO/terminal/Save.ini"

headless=$headless_forced
if ((!headless)); then
  if [ -z "${DISPLAY:-}" ]; then
    headless=1
  elif ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "== DISPLAY=$DISPLAY cannot be reached: running on a virtual display instead"
    headless=1
  fi
fi

if port_listening "$SERVER_PORT"; then
  fail "TCP port $SERVER_PORT is already in use here; end the program that holds it (ss -ltnp)"
fi

if ((headless)); then
  # -noreset: without it the display resets whenever its last client leaves, and a client that
  # connects during the reset (the next xdotool or import call) is refused.
  Xvfb -displayfd 1 -screen 0 1600x1024x24 -nolisten tcp -noreset >"$DEMO/xvfb.out" 2>"$DEMO/xvfb.err" &
  pids+=($!)
  wait_for 10 grep -q '^[0-9]' "$DEMO/xvfb.out" || fail "Xvfb did not start: $(cat "$DEMO/xvfb.err")"
  DISPLAY=":$(head -n 1 "$DEMO/xvfb.out")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  echo "== virtual display $DISPLAY"
fi

echo "== simulated alarm units on $DEMO/terminal/COM1 and COM2"
"$BUILD/tools/alarmsim/quillon_alarmsim" --dir "$DEMO/terminal" --port 1 --port 2 >"$DEMO/alarmsim.log" 2>&1 &
pids+=($!)
wait_for 5 grep -q '^ready COM2' "$DEMO/alarmsim.log" || fail "the simulator did not start: $(cat "$DEMO/alarmsim.log")"
cat "$DEMO/alarmsim.log"
COM2_DEVICE=$(sed -n 's/^ready COM2 -> //p' "$DEMO/alarmsim.log")

# A session's own runtime directory is kept, so a copy you started yourself counts.
server_runtime="${XDG_RUNTIME_DIR:-$DEMO/runtime-server}"
terminal_runtime="${XDG_RUNTIME_DIR:-$DEMO/runtime-terminal}"
if ((headless)); then
  server_runtime="$DEMO/runtime-server"
  terminal_runtime="$DEMO/runtime-terminal"
fi

echo "== quillon_server and quillon_terminal"
(cd "$DEMO/server" && XDG_RUNTIME_DIR="$server_runtime" exec ./quillon_server) >"$DEMO/server.log" 2>&1 &
server=$!
pids+=("$server")
(cd "$DEMO/terminal" && XDG_RUNTIME_DIR="$terminal_runtime" exec ./quillon_terminal) >"$DEMO/terminal.log" 2>&1 &
terminal=$!
pids+=("$terminal")

if ((!headless)); then
  cat <<EOF
== Both windows are yours now:
   1. server "QuillonV1.0": press 开始侦听 (port 50000)
   2. terminal "$TERMINAL_TITLE": press 开始联接; after about 3 s its row appears in the
      server's grid with 报警器个数 2
   3. server: click that row, pick 2 under 报警器编号选择, press 声音1+闪光
      (the terminal opens its ports about 5 s after the announcement; press again if nothing came)
   The simulated units print what they receive below, for unit 2:
   "hh:mm:ss.zzz COM2 01 10 00 1A 00 01 01 CE 18 CRC ok, mode 01 声音1+闪光, replied 01 10 00 1A 00 01 20 0E"
   Close both windows (关闭系统) or press Ctrl+C to end everything.
EOF
  tail -n 0 -f "$DEMO/alarmsim.log" &
  pids+=($!)
  while kill -0 "$server" 2>/dev/null || kill -0 "$terminal" 2>/dev/null; do sleep 0.5; done
  exit 0
fi

server_window=$(find_window "$server" "QuillonV1\\.0") || fail "the server window did not show: $(cat "$DEMO/server.log")"
terminal_window=$(find_window "$terminal" "$TERMINAL_TITLE") || fail "the terminal window did not show: $(cat "$DEMO/terminal.log")"
# Both programs centre their windows; side by side neither covers the other's buttons.
xdotool windowmove "$server_window" 0 0
xdotool windowmove "$terminal_window" 780 0

echo "== server: 开始侦听"
click "$server_window" "${SERVER_LISTEN[@]}"
wait_for "$LISTEN_WAIT" port_listening "$SERVER_PORT" || fail "the server does not listen on $SERVER_PORT after 开始侦听"

echo "== terminal: 开始联接"
click "$terminal_window" "${TERMINAL_CONNECT[@]}"
wait_for "$CONNECT_WAIT" terminal_connected "$SERVER_PORT" ||
  fail "the terminal did not connect to 127.0.0.1:$SERVER_PORT within $CONNECT_WAIT s"
echo "== terminal connected; it announces itself, then its serial timer opens COM1 and COM2"
wait_for "$PORTS_WAIT" holds_open "$terminal" "$COM2_DEVICE" ||
  fail "the terminal did not open COM2 ($COM2_DEVICE) within $PORTS_WAIT s of connecting"

echo "== server: row 1, unit 2, 声音1+闪光"
click "$server_window" "${SERVER_ROW1[@]}"
click "$server_window" "${SERVER_UNIT2[@]}"
click "$server_window" "${SERVER_SOUND1[@]}"
wait_for "$FRAME_WAIT" grep -qE '^[0-9:.]+ COM2 ' "$DEMO/alarmsim.log" || true
sleep 0.5 # anything more that should not come

mkdir -p "$SHOTS"
import -window "$server_window" "$SHOTS/server.png"
import -window "$terminal_window" "$SHOTS/terminal.png"

echo "== what the simulated units received:"
frames=$(grep -v '^ready ' "$DEMO/alarmsim.log" || true)
echo "${frames:-(nothing)}"
unit2_count=$(grep -c ' COM2 ' <<<"$frames" || true)
road_ok=0
if [ "$unit2_count" -eq 1 ] && grep -q " $EXPECTED" <<<"$frames" && ! grep -q ' COM1 ' <<<"$frames"; then
  road_ok=1
fi

# The terminal's serial test mode, for its picture: link off, test unit 1, 全关闭.
echo "== terminal: 停止联接, test mode on COM1, 全关闭"
click "$terminal_window" "${TERMINAL_CONNECT[@]}"
click "$terminal_window" "${TERMINAL_TEST1[@]}"
click "$terminal_window" "${TERMINAL_ALL_OFF[@]}"
wait_for "$FRAME_WAIT" grep -qE '^[0-9:.]+ COM1 .* 全关闭' "$DEMO/alarmsim.log" ||
  echo "== note: the test mode's 全关闭 did not reach unit 1"
sleep 0.5 # the unit's reply shows in the test panel
import -window "$terminal_window" "$SHOTS/terminal-test.png"
echo "== screenshots: $SHOTS/server.png $SHOTS/terminal.png $SHOTS/terminal-test.png"

if ((road_ok)); then
  echo "== OK: alarm unit 2 received 01 10 00 1A 00 01 01 CE 18 with a good CRC"
  exit 0
fi
echo "== FAILED: alarm unit 2 should have received exactly one frame \"$EXPECTED\", and unit 1 nothing" >&2
exit 1
