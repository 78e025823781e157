#!/usr/bin/env bash
# The layers as the linker and the loader see them: the terminal and the simulator hold none of
# the server's engines and need no libmosquitto; the programs need no display library at exec
# time, and their headless modes, running, have none mapped; only the window modules bring them.
# Usage: check_layers.sh TERMINAL TERMINAL_MODULE SERVER SERVER_MODULE ALARMSIM SAVE_INI
set -uo pipefail

terminal=$1 terminal_module=$2 server=$3 server_module=$4 alarmsim=$5 default_ini=$6
SERVER_CLASSES='MqttHub::|ServerEngine::|ConnectionTable::'
# Qt Gui and Widgets, X11 and xcb, and every GL flavour.
DISPLAY_LIBRARIES='/libQt6(Gui|Widgets|OpenGL|XcbQpa)\.so|/libX11|/libxcb|/libGL|/libEGL|/libOpenGL|/libGLX'
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

pass() {
  echo "ok: $*"
}

# How many symbols of the server's engines the file holds.
server_symbols() {
  nm -C "$1" 2>/dev/null | grep -Ec "$SERVER_CLASSES"
}

# The shared libraries the file loads at exec time (ldd: with their dependencies), resolved paths.
loaded_at_exec() {
  ldd "$1" | awk '$2 == "=>" { print $3 } $1 ~ /^\// { print $1 }'
}

# The sanity of the checks themselves: the server does hold its engines and libmosquitto, and its
# window module does bring the display libraries, so a check that sees nothing fails here.
(($(server_symbols "$server") > 0)) || fail "nm finds no server engine in $server: the check is blind"
loaded_at_exec "$server" | grep -q libmosquitto || fail "ldd finds no libmosquitto in $server"
loaded_at_exec "$server_module" | grep -Eq "$DISPLAY_LIBRARIES" ||
  fail "ldd finds no display library in $server_module: the check is blind"

for file in "$terminal" "$terminal_module" "$alarmsim"; do
  count=$(server_symbols "$file")
  if ((count == 0)); then pass "no server engine symbols in $(basename "$file")"
  else fail "$(basename "$file") holds $count symbols of MqttHub/ServerEngine/ConnectionTable"; fi
  if loaded_at_exec "$file" | grep -q libmosquitto; then fail "$(basename "$file") loads libmosquitto"
  else pass "$(basename "$file") loads no libmosquitto"; fi
done

for file in "$terminal" "$server" "$alarmsim"; do
  found=$(loaded_at_exec "$file" | grep -E "$DISPLAY_LIBRARIES" | tr '\n' ' ')
  if [ -z "$found" ]; then pass "$(basename "$file") loads no display library at exec time"
  else fail "$(basename "$file") loads at exec time: $found"; fi
done

# The running headless programs, on loopback only, each in a directory of its own.
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
unset DISPLAY WAYLAND_DISPLAY JOURNAL_STREAM

# The TCP port process $1 listens on.
listening_port() {
  ss -Hltnp | grep -F "pid=$1," | awk '{ n = split($4, a, ":"); print a[n]; exit }'
}

# A TCP port below the kernel's ephemeral range that nothing listens on: the server refuses port
# 0, which would be a port of the kernel's choosing that no terminal knows.
unused_port() {
  local low port
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range)
  for ((port = low - 1 - RANDOM % 4096; port > 1024; port--)); do
    if [ -z "$(ss -Hltn "sport = :$port")" ]; then
      echo "$port"
      return
    fi
  done
}

# Waits up to 20 s for the lasting log line $2 in file $1.
wait_line() {
  local deadline=$((SECONDS + 20))
  until grep -q "$2" "$1" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# The mapped files of process $1 that are display libraries.
mapped_display_libraries() {
  awk '{ print $6 }' "/proc/$1/maps" | sort -u | grep -E "$DISPLAY_LIBRARIES" | tr '\n' ' '
}

# Starts the command after $1 (a name) and $2 (the line that says it runs) in the background and
# waits for that line on its standard error; its pid in $started.
start() {
  local name=$1 line=$2
  shift 2
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  started=$!
  pids+=("$started")
  wait_line "$work/$name.err" "$line" || fail "$name did not start: $(tail -n 5 "$work/$name.err")"
}

# Process $2 (named $1) maps no display library, and does map Qt Core (else the check is blind).
check_maps() {
  local name=$1 pid=$2 found
  grep -q '/libQt6Core\.so' "/proc/$pid/maps" || fail "$name: /proc/$pid/maps lists no libQt6Core"
  found=$(mapped_display_libraries "$pid")
  if [ -z "$found" ]; then pass "$name maps no display library (/proc/$pid/maps)"
  else fail "$name maps $found"; fi
}

# A server and a terminal connected to it, both headless, on loopback; checked once the terminal
# has announced itself, so that the link, its timers and the server's slot have run.
: >"$work/server.conf"
start "headless server" "开始侦听" "$server" --headless --config "$work/server.conf" --port "$(unused_port)"
server_pid=$started
server_port=$(listening_port "$server_pid")
[ -n "$server_port" ] || fail "the headless server listens on no port"
sed "s/^Server_Port=.*\r\$/Server_Port=$server_port\r/" "$default_ini" >"$work/Save.ini"
start "headless terminal" "发送【FA0101" "$terminal" --headless --config "$work/Save.ini"
terminal_pid=$started
check_maps "headless terminal" "$terminal_pid"
check_maps "headless server" "$server_pid"
# Without TLS in its configuration the terminal loads neither Qt's TLS backend nor OpenSSL.
tls_found=$(awk '{ print $6 }' "/proc/$terminal_pid/maps" | sort -u |
  grep -E '/libssl\.so|/libcrypto\.so|/plugins/tls/' | tr '\n' ' ')
if [ -z "$tls_found" ]; then pass "the plain headless terminal maps no TLS library"
else fail "the plain headless terminal maps $tls_found"; fi
# Nor does the server, with a terminal in a slot: no Qt TLS backend. libssl and libcrypto come
# with libmosquitto when the program starts; no other copy of them is opened later.
server_tls=$(awk '{ print $6 }' "/proc/$server_pid/maps" | sort -u | grep -E '/plugins/tls/' | tr '\n' ' ')
if [ -z "$server_tls" ]; then pass "the plain headless server maps no TLS backend"
else fail "the plain headless server maps $server_tls"; fi
at_exec=$(loaded_at_exec "$server" | xargs -r readlink -f)
for library in $(awk '{ print $6 }' "/proc/$server_pid/maps" | sort -u | grep -E '/libssl\.so|/libcrypto\.so'); do
  if grep -qxF "$(readlink -f "$library")" <<<"$at_exec"; then pass "the server maps $library as its loader did"
  else fail "the plain headless server opened $library after its start"; fi
done

# The window mode does load its module and Qt Widgets (offscreen), so the maps check can see them.
mkdir -m 700 "$work/window-runtime"
# A file of its own: the headless server holds its configuration, one hub per file.
: >"$work/window.conf"
XDG_RUNTIME_DIR="$work/window-runtime" QT_QPA_PLATFORM=offscreen start "window server" \
  "quillon.app: quillon_server" "$server" --config "$work/window.conf" --port "$(unused_port)"
window_pid=$started
grep -q "/$(basename "$server_module")\$" "/proc/$window_pid/maps" &&
  grep -q '/libQt6Widgets\.so' "/proc/$window_pid/maps" ||
  fail "the window server maps no window module or Qt Widgets: the maps check is blind"

if ((failures)); then
  echo "$failures layer check(s) failed"
  exit 1
fi
echo "all layer checks passed"
