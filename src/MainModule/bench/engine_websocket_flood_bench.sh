#!/usr/bin/env bash
# The engine's WebSocket service under hostile clients, in parts (engine_websocket_flood_probe.py
# tells each), every part against an engine started for it alone in a network namespace of the
# script's own (port 29700 is its alone) and stopped by its pid when the part is done:
# - flood: 60 connections of one address send subscribes of 4 MiB - 100 bytes back to back for
#   20 s and never read, while a well-behaved client subscribes beside them: the peak RSS, the
#   RSS 10 s after the flooders closed, the log growth and the slowest acknowledgement, with the
#   engine at its default log level;
# - closing-in-turn, closing-at-once, silent: peers that close, or fall silent, in the middle of
#   a message of nearly 4 MiB: the acknowledgements beside and after them, and the count of the
#   inbound budget once every connection has ended, with the engine at debug level (which logs
#   that count);
# - subscriptions, cycles: the RSS with 1024 subscriptions of long events on 1, 10 and 50
#   connections, and after each of 3 cycles of opening, subscribing and closing.
# A probe, not a test: it prints figures beside their targets. Each part ends within
# PROBE_PART_SECONDS.
#
#   engine_websocket_flood_bench.sh [BUILD_DIR]     (builds qev in a Release tree; default build-bench)
#   QEV_BINARY=/path/to/qev engine_websocket_flood_bench.sh     (runs that engine; builds nothing)
#   PROBE_PARTS="flood silent" PROBE_PART_SECONDS=300 engine_websocket_flood_bench.sh ...
#   FLOOD_CONNECTIONS=60 FLOOD_SECONDS=20 FLOOD_AFTER=10 engine_websocket_flood_bench.sh ...
#   SUBSCRIPTION_EVENT_BYTES=8192 SUBSCRIPTION_RSS_CAP_MB=6000 SUBSCRIPTION_SECONDS=240 CYCLE_CONNECTIONS=3 \
#     engine_websocket_flood_bench.sh ...
set -euo pipefail
if [ -z "${QEV_BENCH_OWN_NETWORK:-}" ]; then
  exec unshare -n env QEV_BENCH_OWN_NETWORK=1 "$0" "$@"
fi
ip link set lo up
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$root/build-bench}"
parts="${PROBE_PARTS:-flood closing-in-turn closing-at-once silent subscriptions cycles}"
part_seconds="${PROBE_PART_SECONDS:-300}"
wrk_args=()
source "$root/external_libraries/ZunoLibs/Projects/ZunoSharedLibs/CommunicationLib/bench/get_bench_common.sh"
if [ -n "${QEV_BINARY:-}" ]; then
  qev="$(realpath "$QEV_BINARY")"
else
  build_targets qev
  qev="$(tool_path qev)"
fi
probe="$(dirname "$0")/engine_websocket_flood_probe.py"
url="http://[::1]:29700/api/v1/Veldran/channeltypes"
echo "engine: $qev"

# run_part PART [LOG_LEVEL]: the part of the probe against a fresh engine at the log level (its
# default without one).
run_part() {
  local part="$1" level="${2:-}"
  start "engine-$part" "simulation channel listening" \
    env ${level:+ARA_LOG_LEVEL=$level} ARA_SIM_SOCKET="$workdir/sim-$part.sock" "$qev"
  local engine="${pids[-1]}"
  for _ in $(seq 100); do curl -s -g -o /dev/null "$url" && break; sleep 0.1; done
  timeout "$part_seconds" python3 -B "$probe" "$part" "$engine" "$workdir/engine-$part.log" ||
    echo "$part: the probe ended with $? (124: stopped after $part_seconds s)"
  kill "$engine"
  wait "$engine" || true
}

for part in $parts; do
  case "$part" in
    closing-in-turn|closing-at-once|silent) run_part "$part" debug ;;
    *) run_part "$part" ;;
  esac
done
