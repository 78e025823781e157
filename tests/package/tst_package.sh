#!/usr/bin/env bash
# The Debian package on this machine: builds it with cpack, checks it with lintian, installs it,
# and as an ordinary member of quillon and dialout, in a network namespace of its own where
# ping_group_range lets the group quillon ping (as Debian 12's systemd does), saves changed
# parameters in the installed terminal, connects it to a loopback server and sends a command to a
# simulated unit; shows that no installed file has a capability and that a plugin the user puts
# into QT_PLUGIN_PATH gains nothing, and that the secrets' modes are kept for their service;
# then an upgrade keeps Save.ini, moves it and the COMn links out of the program's directory of
# the old layout, and purge leaves nothing under /opt/quillon or /var/opt/quillon. No file under
# the program directories is writable by anyone but root.
# Usage: tst_package.sh BUILD_DIRECTORY HOSTILE_PLUGIN. Exit 77 (skipped) when not root.
set -euo pipefail

BUILD=$1
HOSTILE_PLUGIN=$2
SKIPPED=77
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the package test installs a package and makes users and a network namespace: it needs root"
  exit "$SKIPPED"
fi

# An installation, or what a removed one kept (Save.ini, the server's configuration), is the
# machine owner's: refused before anything is made, so that the clean-up below never runs.
state=$(dpkg-query -W -f='${Status}' quillon 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != "unknown ok not-installed" ]; then
  echo "FAIL: quillon is on this machine ($state); the package test installs and purges its own, so it leaves it alone: purge it first (apt-get purge quillon)" >&2
  exit 1
fi
for kept in /var/opt/quillon /etc/quillon /var/lib/quillon /var/lib/quillon-server; do
  if [ -e "$kept" ]; then
    echo "FAIL: $kept exists; the package test would purge it: move it away first" >&2
    exit 1
  fi
done

WORK=$(mktemp -d /tmp/quillon-package.XXXXXX)
chmod 755 "$WORK"
NS=quillon-pkg-$$
OPERATOR=qpkg$$            # the ordinary user, made and removed here
PORT=50001                 # the parameter the operator changes (the default is 50000)
PROGRAM_DIR=/opt/quillon/terminal
DIR=/var/opt/quillon/terminal # Save.ini, System.tmp and the COMn links
WANTS=/etc/systemd/system/multi-user.target.wants/quillon-terminal.service
WINDOW_WAIT=15 # seconds for a window to show
CONNECT_WAIT=15 # seconds: ping after 1 s, connect after 2 s
PORTS_WAIT=15  # seconds: announcement 1 s after connecting, the serial timer 5 s later
FRAME_WAIT=5   # seconds for a command to reach its unit
EXPECTED="COM2 01 10 00 1A 00 01 01 CE 18 CRC ok"

pids=()
cleanup() {
  local pid
  trap - EXIT
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  ip netns del "$NS" 2>/dev/null || true
  # Only the installation this test made.
  if [ -n "${installed:-}" ] && dpkg-query -W -f='${Status}' quillon 2>/dev/null | grep -q installed; then
    apt-get purge -y -qq quillon >/dev/null 2>&1 || true
  fi
  if id "$OPERATOR" >/dev/null 2>&1; then
    # A terminal ended by a signal leaves its port locks; in the sticky lock directory no later
    # user could take them over.
    find /run/lock/ -maxdepth 1 -name 'LCK..*' -user "$OPERATOR" -delete 2>/dev/null || true
    userdel -r "$OPERATOR" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${terminal:-}" ]; then
    echo "--- the terminal's open files" >&2
    ls -l /proc/"$terminal"/fd >&2 || true
  fi
  if [ -n "${DISPLAY:-}" ]; then
    in_ns import -window root "$BUILD/tst_package-screen.png" 2>/dev/null &&
      echo "--- the screen: $BUILD/tst_package-screen.png" >&2
  fi
  for log in "$WORK"/*.log; do
    [ -e "$log" ] && { echo "--- $log"; cat "$log"; } >&2
  done
  exit 1
}

wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

in_ns() { ip netns exec "$NS" "$@"; }
# Everything that speaks X runs inside the namespace: the display's abstract socket is there.
xdotool() { in_ns xdotool "$@"; }
# The ordinary user's command, started as a job by the callers: ip netns exec and setpriv exec
# the program, so that $! is the program's process.
AS_OPERATOR=(ip netns exec "$NS" setpriv --reuid="$OPERATOR" --regid=quillon --init-groups --)

window_of() { # process, whole title
  xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1 | grep .
}
find_window() { wait_for "$WINDOW_WAIT" window_of "$1" "$2" >/dev/null && window_of "$1" "$2"; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
type_into() { # window, x, y, text: the operator types over a field's text
  click "$1" "$2" "$3"
  xdotool windowfocus --sync "$1" key ctrl+a type "$4"
}
click_yes() { # the Yes of a Yes/No box: 12 px margin, 79 x 23 buttons 7 apart
  local geometry width height
  geometry=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')
  width=${geometry%x*}
  height=${geometry#*x}
  click "$1" $((width - 12 - 79 - 7 - 40)) $((height - 24))
}
listening() { [ -n "$(in_ns ss -Hltn "sport = :$PORT")" ]; }
connected() { [ -n "$(in_ns ss -Htn state established "( dport = :$PORT )")" ]; }
holds_open() { # process, device
  local fd
  for fd in /proc/"$1"/fd/*; do [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] && return 0; done
  return 1
}

echo "== the README's package recipe, as it stands there, in a clone of its own"
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
  git clone --quiet --no-hardlinks "$ROOT" "$WORK/clone" || fail "git clone $ROOT failed"
else
  tar -C "$ROOT" --exclude='./build*' -cf - . | tar -C "$WORK" --one-top-level=clone -xf -
fi
# The indented lines of the README's "### Debian package" up to the blank line after them; the
# last one installs, which the test does below with the deb they made.
mapfile -t recipe < <(awk '/^### Debian package/ {on = 1; next} on && /^    / {print substr($0, 5); seen = 1; next} seen {exit}' "$ROOT/README.md")
[ "${#recipe[@]}" -ge 4 ] || fail "no package recipe found in README.md"
[ "${recipe[-1]}" = "sudo apt-get install ./build/quillon_1.0.0-1_amd64.deb" ] || fail "the recipe's last line is ${recipe[-1]}"
if command -v ccache >/dev/null; then export CMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
(
  cd "$WORK/clone"
  # As root sudo adds nothing, and a fresh Debian 12 may not have it.
  command -v sudo >/dev/null || sudo() { "$@"; }
  for line in "${recipe[@]:0:${#recipe[@]}-1}"; do
    echo "\$ $line"
    eval "$line"
  done
) >"$WORK/recipe.log" 2>&1 || fail "the README's package recipe failed: $(tail -n 20 "$WORK/recipe.log")"
DEB=$WORK/clone/build/quillon_1.0.0-1_amd64.deb
[ -f "$DEB" ] || fail "the recipe made no $DEB"

echo "== lintian"
lintian --fail-on error --pedantic "$DEB" 2>&1 | grep -v 'running with root privileges' | tee "$WORK/lintian.out" ||
  fail "lintian found errors"
rm "$WORK/lintian.out"
dpkg-deb -f "$DEB" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort | uniq -d | grep . &&
  fail "Depends names a package twice"

echo "== installing $DEB"
installed=1
apt-get install -y -qq "$DEB" >"$WORK/apt-install.log" 2>&1 || fail "apt-get install failed"
[ "$(stat -c '%U:%G %a' "$DIR")" = "root:quillon 2775" ] || fail "$DIR is $(stat -c '%U:%G %a' "$DIR")"
[ "$(stat -c '%U:%G %a' "$DIR/Save.ini")" = "root:quillon 664" ] || fail "Save.ini is $(stat -c '%U:%G %a' "$DIR/Save.ini")"
cmp -s "$DIR/Save.ini" /usr/share/quillon/Save.ini.default || fail "the default Save.ini is not in place"
caps=$(getcap -r /opt/quillon 2>/dev/null) || true
[ -z "$caps" ] || fail "installed files with capabilities: $caps"
programs_root_only() { # nothing under the program directories that root alone can change
  [ "$(stat -c '%U:%G %a' "$PROGRAM_DIR")" = "root:root 755" ] || { echo "$PROGRAM_DIR is $(stat -c '%U:%G %a' "$PROGRAM_DIR")"; return 1; }
  local loose
  loose=$(find /opt/quillon \( ! -type l -perm /022 \) -o ! -user root -o ! -group root)
  [ -z "$loose" ] || { echo "writable by others than root: $loose"; return 1; }
}
why=$(programs_root_only) || fail "$why"
grep -q -- "--config $DIR/Save.ini" /usr/share/applications/quillon-terminal.desktop || fail "the menu entry does not name $DIR/Save.ini"
grep -q -- "--config $DIR/Save.ini" /lib/systemd/system/quillon-terminal.service || fail "the service does not name $DIR/Save.ini"
id -nG quillon-terminal | tr ' ' '\n' | grep -qx dialout || fail "quillon-terminal is not in dialout"
id -ng quillon-terminal | grep -qx quillon || fail "quillon-terminal's group is not quillon"
[ ! -e "$WANTS" ] || fail "the service was enabled on install"
desktop-file-validate /usr/share/applications/quillon-*.desktop || fail "desktop-file-validate"
for doc in README.md quillon-site-certs.sh; do
  [ -f "/usr/share/doc/quillon/$doc" ] || fail "the package does not ship /usr/share/doc/quillon/$doc"
done
if command -v systemd-tmpfiles >/dev/null; then
  [ "$(stat -c '%U:%G %a' /run/quillon)" = "root:quillon 2770" ] || fail "/run/quillon is $(stat -c '%U:%G %a' /run/quillon 2>&1)"
fi
for unit in quillon-terminal quillon-server; do
  grep -qx 'RestartPreventExitStatus=2 78' "/lib/systemd/system/$unit.service" || fail "$unit.service restarts a bad configuration"
done

echo "== the README's configuration checks"
# The installed programs find the package's files by default.
/opt/quillon/terminal/quillon_terminal --check-config >"$WORK/check-terminal.out" 2>&1 ||
  fail "--check-config of the shipped Save.ini: $(cat "$WORK/check-terminal.out")"
grep -qx "configuration: $DIR/Save.ini" "$WORK/check-terminal.out" || fail "the terminal does not check $DIR/Save.ini: $(cat "$WORK/check-terminal.out")"
/opt/quillon/server/quillon_server --check-config >"$WORK/check-server.out" 2>&1 ||
  fail "--check-config without a server configuration: $(cat "$WORK/check-server.out")"
grep -Eqx "history: /.*/quillon/history\.sqlite, rows kept 400 days, at most 4096 MB" "$WORK/check-server.out" ||
  fail "--check-config does not say where the history goes: $(cat "$WORK/check-server.out")"
printf '[Server]\nProt=57013\nListenAtStart=maybe\n' >/etc/quillon/quillon_server.conf
rc=0
/opt/quillon/server/quillon_server --check-config >"$WORK/check-bad.out" 2>&1 || rc=$?
cat "$WORK/check-bad.out"
[ "$rc" = 1 ] || fail "--check-config of a mistyped file ended with $rc"
grep -q "Prot=57013: unknown key, not used (did you mean \[Server\] Port?)" "$WORK/check-bad.out" || fail "--check-config did not name Prot"
grep -q "ListenAtStart=maybe: not a boolean" "$WORK/check-bad.out" || fail "--check-config did not name ListenAtStart"
printf '[Server]\nPort=0\n' >/etc/quillon/quillon_server.conf
rc=0
setpriv --reuid=quillon-server --regid=quillon --init-groups -- /opt/quillon/server/quillon_server --headless >"$WORK/bad-start.out" 2>&1 || rc=$?
[ "$rc" = 78 ] || fail "a bad configuration ended the headless server with $rc: $(cat "$WORK/bad-start.out")"
rm /etc/quillon/quillon_server.conf

if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /lib/systemd/system/quillon-terminal.service || fail "systemd-analyze verify"
else
  echo "== note: no systemd-analyze here, quillon-terminal.service not verified"
fi
if systemd-analyze security --help 2>/dev/null | grep -q -- --offline; then
  # --threshold counts tenths: 30 is an overall exposure of 3.0.
  systemd-analyze security --offline=yes --threshold=30 /lib/systemd/system/quillon-terminal.service \
    >"$WORK/security.log" 2>&1 || fail "the unit's exposure is above 3.0: $(tail -n 1 "$WORK/security.log")"
  tail -n 1 "$WORK/security.log"
fi
grep -Eq '^[^#]*setcap' /var/lib/dpkg/info/quillon.postinst && fail "postinst still gives a file capability"
for page in quillon_server quillon_terminal quillon_alarmsim; do
  [ "$(gzip -dc "/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings -E UTF-8 - 2>&1 >/dev/null)" = "" ] ||
    fail "man reports problems in $page.1"
done

useradd -m -G quillon,dialout "$OPERATOR"
install -d -m 700 -o "$OPERATOR" "$WORK/runtime"

echo "== network namespace $NS: loopback, one adapter, ping_group_range open to all groups"
ip netns add "$NS"
in_ns ip link set lo up
in_ns ip link add qv0 type veth peer name qv1 # both ends inside: the programs want an adapter
in_ns ip addr add 192.0.2.1/24 dev qv0
in_ns ip link set qv0 up
in_ns ip link set qv1 up
in_ns sysctl -q -w net.ipv4.ping_group_range="0 2147483647"

ip netns exec "$NS" Xvfb -displayfd 1 -screen 0 1600x1024x24 -nolisten tcp >"$WORK/xvfb.out" 2>"$WORK/xvfb.log" &
pids+=($!)
wait_for 10 grep -q '^[0-9]' "$WORK/xvfb.out" || fail "Xvfb did not start"
DISPLAY=":$(head -n 1 "$WORK/xvfb.out")"
export DISPLAY

"${AS_OPERATOR[@]}" /opt/quillon/tools/quillon_alarmsim --dir "$DIR" --port 1 --port 2 >"$WORK/alarmsim.log" 2>&1 &
pids+=($!)
wait_for 5 grep -q '^ready COM2' "$WORK/alarmsim.log" || fail "the simulator did not start"
COM2_DEVICE=$(sed -n 's/^ready COM2 -> //p' "$WORK/alarmsim.log")

echo "== the README's commissioning line, as a member of quillon and dialout"
install -d -o "$OPERATOR" "$WORK/test-state"
rc=0
"${AS_OPERATOR[@]}" env XDG_STATE_HOME="$WORK/test-state" /opt/quillon/terminal/quillon_terminal --test 2 闪光 \
  >"$WORK/test.out" 2>"$WORK/test.err" || rc=$?
cat "$WORK/test.out"
[ "$rc" = 0 ] || fail "--test 2 闪光 ended with $rc: $(cat "$WORK/test.out" "$WORK/test.err")"
grep -qx "verdict: confirmed" "$WORK/test.out" || fail "--test 2 闪光: no confirmed verdict"
[ ! -s "$WORK/test.err" ] || fail "--test wrote to standard error: $(cat "$WORK/test.err")"
grep -q " COM2 01 10 00 1A 00 01 02 8E 19 CRC ok" "$WORK/alarmsim.log" || fail "unit 2 did not receive 闪光"

install -d -m 700 "$WORK/server-runtime"
# The history in a state directory of the test's own, not root's home.
install -d -m 700 "$WORK/server-state"
ip netns exec "$NS" env XDG_RUNTIME_DIR="$WORK/server-runtime" XDG_STATE_HOME="$WORK/server-state" \
  /opt/quillon/server/quillon_server >"$WORK/server.log" 2>&1 &
server=$!
pids+=("$server")
"${AS_OPERATOR[@]}" env HOME="/home/$OPERATOR" XDG_RUNTIME_DIR="$WORK/runtime" DISPLAY="$DISPLAY" \
  "$PROGRAM_DIR/quillon_terminal" --config "$DIR/Save.ini" >"$WORK/terminal.log" 2>&1 &
terminal=$!
pids+=("$terminal")

TITLE=$(iconv -f GBK -t UTF-8 "$DIR/Save.ini" | tr -d '\r' | sed -n 's/^Softname=//p')
server_window=$(find_window "$server" 'QuillonV1\.0') || fail "the server window did not show"
terminal_window=$(find_window "$terminal" "$TITLE") || fail "the terminal window did not show"
xdotool windowmove "$server_window" 0 0
xdotool windowmove "$terminal_window" 780 0
sleep 0.5

echo "== server: port $PORT, 开始侦听"
type_into "$server_window" 700 100 "$PORT"
click "$server_window" 700 144
wait_for 5 listening || fail "the server does not listen on $PORT"

echo "== terminal, as $OPERATOR: server port $PORT, 保存参数"
before=$(cat "$DIR/Save.ini" | md5sum)
type_into "$terminal_window" 524 86 "$PORT"
click "$terminal_window" 604 472
box=$(find_window "$terminal" '系统提示') || fail "保存参数 asked nothing"
click_yes "$box"
wait_for 5 grep -q "^Server_Port=$PORT"$'\r'"\$" "$DIR/Save.ini" || fail "Save.ini does not hold Server_Port=$PORT"
[ "$(md5sum <"$DIR/Save.ini")" != "$before" ] || fail "Save.ini did not change"
iconv -f GBK -t UTF-8 "$DIR/Save.ini" | grep -q "^Softname=$TITLE"$'\r' || fail "Save.ini is no longer GBK"
# The next member of quillon must be able to save too.
[ "$(stat -c '%G %a' "$DIR/Save.ini")" = "quillon 664" ] || fail "the saved Save.ini is $(stat -c '%G %a' "$DIR/Save.ini")"
ls "$DIR"/Save.ini.* 2>/dev/null && fail "a temporary Save.ini.* stayed behind"

echo "== terminal: 开始联接 (the ping's datagram socket, no capability)"
click "$terminal_window" 692 59
wait_for "$CONNECT_WAIT" connected || fail "the terminal did not connect to 127.0.0.1:$PORT"
wait_for "$PORTS_WAIT" holds_open "$terminal" "$COM2_DEVICE" || fail "the terminal did not open COM2"

echo "== server: row 1, unit 2, 声音1+闪光"
click "$server_window" 210 65
click "$server_window" 470 300
click "$server_window" 468 352
wait_for "$FRAME_WAIT" grep -q " $EXPECTED" "$WORK/alarmsim.log" || fail "alarm unit 2 received no command"
grep -v '^ready' "$WORK/alarmsim.log"

for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
pids=()
[ ! -e "$DIR/COM1" ] || fail "the simulator left its links"

echo "== the README's --history lines, as written, on the store of that command"
grep -E '^    /opt/quillon/server/quillon_server --history' "$ROOT/README.md" | sed 's/^    //' >"$WORK/history.lines"
[ "$(wc -l <"$WORK/history.lines")" -ge 2 ] || fail "the README shows no --history lines"
install -d "$WORK/history-run"
n=0
while IFS= read -r line; do
  n=$((n + 1))
  echo "\$ $line"
  rc=0
  (cd "$WORK/history-run" && env XDG_STATE_HOME="$WORK/server-state" bash -c "$line") \
    >"$WORK/history-$n.out" 2>"$WORK/history-$n.err" || rc=$?
  cat "$WORK/history-$n.out"
  [ "$rc" = 0 ] || fail "'$line' ended with $rc: $(cat "$WORK/history-$n.err")"
  [ ! -s "$WORK/history-$n.err" ] || fail "'$line' wrote to standard error: $(cat "$WORK/history-$n.err")"
done <"$WORK/history.lines"
grep -q $'\t声音1+闪光\t.*\t已执行' "$WORK/history-1.out" || fail "'$(head -n 1 "$WORK/history.lines")' shows no row of unit 2's 声音1+闪光"
[ -s "$WORK/history-run/unit3.csv" ] && head -c 3 "$WORK/history-run/unit3.csv" | cmp -s - <(printf '\xef\xbb\xbf') ||
  fail "the README's --csv line wrote no CSV with its byte-order mark"

echo "== a plugin in the operator's QT_PLUGIN_PATH gains nothing"
install -d -m 755 -o "$OPERATOR" "$WORK/hostile" "$WORK/hostile/platforms"
install -m 644 -o "$OPERATOR" "$HOSTILE_PLUGIN" "$WORK/hostile/platforms/"
report="$WORK/hostile/report"
"${AS_OPERATOR[@]}" env HOME="/home/$OPERATOR" XDG_RUNTIME_DIR="$WORK/runtime" \
  QT_PLUGIN_PATH="$WORK/hostile" QT_QPA_PLATFORM=hostile QUILLON_HOSTILE_REPORT="$report" \
  "$PROGRAM_DIR/quillon_terminal" --config "$DIR/Save.ini" >"$WORK/hostile.log" 2>&1 || true
[ -f "$report" ] || fail "the hostile plugin was not loaded: the test shows nothing"
cat "$report"
grep -qx 'packet socket: Operation not permitted' "$report" || fail "the plugin opened a raw packet socket"
grep -qx 'CapEff: 0000000000000000' "$report" || fail "the plugin ran with capabilities"

echo "== secrets where the README once put them become the server's service user's alone"
install -m 0640 -o root -g quillon /dev/null /etc/quillon/mqtt.password
sh /var/lib/dpkg/info/quillon.postinst configure >"$WORK/postinst.log" 2>&1 || fail "postinst failed"
[ "$(stat -c '%U %a' /etc/quillon/mqtt.password)" = "quillon-server 600" ] ||
  fail "the password file is $(stat -c '%U:%G %a' /etc/quillon/mqtt.password)"
rm -f /etc/quillon/mqtt.password

echo "== reinstalling keeps the operator's Save.ini"
saved=$(md5sum <"$DIR/Save.ini")
apt-get install -y -qq --reinstall "$DEB" >"$WORK/apt-reinstall.log" 2>&1 || fail "reinstalling failed"
[ "$(md5sum <"$DIR/Save.ini")" = "$saved" ] || fail "the upgrade replaced Save.ini"
[ "$(stat -c '%U:%G %a' "$DIR")" = "root:quillon 2775" ] || fail "after the upgrade $DIR is $(stat -c '%U:%G %a' "$DIR")"
[ -z "$(getcap -r /opt/quillon 2>/dev/null)" ] || fail "the upgrade gave a capability"

echo "== upgrading from the layout with Save.ini beside the program"
mv "$DIR/Save.ini" "$PROGRAM_DIR/Save.ini"
ln -s /dev/null "$PROGRAM_DIR/COM7"
dpkg-statoverride --update --add root quillon 2775 "$PROGRAM_DIR"
apt-get install -y -qq --reinstall "$DEB" >"$WORK/apt-upgrade.log" 2>&1 || fail "upgrading the old layout failed"
[ "$(md5sum <"$DIR/Save.ini")" = "$saved" ] || fail "the upgrade did not move Save.ini to $DIR"
[ "$(readlink "$DIR/COM7")" = /dev/null ] || fail "the upgrade did not move the COM7 link"
[ ! -e "$PROGRAM_DIR/Save.ini" ] && [ ! -L "$PROGRAM_DIR/COM7" ] || fail "the upgrade left files beside the program"
dpkg-statoverride --list "$PROGRAM_DIR" >/dev/null && fail "the upgrade kept the override of $PROGRAM_DIR"
why=$(programs_root_only) || fail "after the upgrade: $why"

echo "== the server's service"
SERVER_WANTS=/etc/systemd/system/multi-user.target.wants/quillon-server.service
[ -f /lib/systemd/system/quillon-server.service ] || fail "quillon-server.service is not installed"
[ ! -e "$SERVER_WANTS" ] || fail "quillon-server.service was enabled on install"
id -ng quillon-server | grep -qx quillon || fail "quillon-server's group is not quillon"
[ -d /etc/quillon ] || fail "/etc/quillon is missing"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /lib/systemd/system/quillon-server.service || fail "systemd-analyze verify quillon-server.service"
fi
if systemd-analyze security --help 2>/dev/null | grep -q -- --offline; then
  systemd-analyze security --offline=yes --threshold=30 /lib/systemd/system/quillon-server.service \
    >"$WORK/security-server.log" 2>&1 || fail "the server unit's exposure is above 3.0: $(tail -n 1 "$WORK/security-server.log")"
  tail -n 1 "$WORK/security-server.log"
fi
/opt/quillon/server/quillon_server --help | grep -q -- "--mqtt-password-file" || fail "the server's --help lists no MQTT options"

echo "== purge"
install -d -o quillon-server -g quillon /var/lib/quillon-server
touch "$DIR/Save.ini.AbCdEf" # as an interrupted save leaves it
# As the service leaves its lasting log (StateDirectory=quillon), and systemctl enable its link.
ln -sf /lib/systemd/system/quillon-terminal.service "$WANTS"
install -d -o quillon-terminal -g quillon /var/lib/quillon
install -o quillon-terminal -g quillon /dev/null /var/lib/quillon/quillon_terminal-2026-12-22.log
apt-get purge -y -qq quillon >"$WORK/apt-purge.log" 2>&1 || fail "apt-get purge failed"
[ ! -e /opt/quillon ] || fail "purge left $(find /opt/quillon | tr '\n' ' ')"
[ ! -e /var/opt/quillon ] || fail "purge left $(find /var/opt/quillon | tr '\n' ' ')"
[ ! -e /var/lib/quillon ] || fail "purge left $(find /var/lib/quillon | tr '\n' ' ')"
[ ! -L "$WANTS" ] || fail "purge left the link $WANTS"
[ ! -e /var/lib/quillon-server ] || fail "purge left /var/lib/quillon-server"
[ ! -e /run/quillon ] || fail "purge left /run/quillon"
echo "== OK"
