#!/usr/bin/env bash
# The benchmark: installs what is missing (ser2net included), builds Release into build-bench/
# and prints quillon_terminal's forwarding against ser2net's and quillon_server's command
# buttons against a bare Qt button, in one table (a few minutes; as root, for the terminal's
# ping), then the link's TLS against plain (quillon_tlsbench). Arguments go to quillon_bench
# (--help lists them).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUILLON_BENCH=1
export QUILLON_BUILD_DIR="${QUILLON_BENCH_BUILD_DIR:-$ROOT/build-bench}"
export QUILLON_BUILD_TYPE=Release
export QUILLON_BUILD_TARGETS="quillon_bench quillon_hubbench quillon_tlsbench quillon_historybench"
source "$ROOT/scripts/setup.sh" >&2
# --hub: the MQTT hub's figures instead (quillon_hubbench: a mosquitto broker of its own).
if [ "${1:-}" = --hub ]; then
  exec "$BUILD/tools/bench/quillon_hubbench"
fi
# --history [rate seconds rows]: the history's figures instead (quillon_historybench: commands at
# a steady rate with and without it, and the 历史记录 window on a store of a million rows).
if [ "${1:-}" = --history ]; then
  shift
  exec "$BUILD/tools/bench/quillon_historybench" "$@"
fi
# --tls: only the link's TLS against plain (quillon_tlsbench: one process, under a minute).
if [ "${1:-}" = --tls ]; then
  exec "$BUILD/tools/bench/quillon_tlsbench"
fi
# quillon_bench's tables, then the TLS one; a failed run of either fails the whole.
status=0
"$BUILD/tools/bench/quillon_bench" "$@" || status=$?
case " $* " in
  *" --help "* | *" -h "*) exit "$status" ;;
esac
echo
"$BUILD/tools/bench/quillon_tlsbench" || status=$?
exit "$status"
