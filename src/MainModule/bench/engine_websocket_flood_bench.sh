#!/usr/bin/env bash
# The engine's memory, log and service under a WebSocket flood: 60 connections of one address
# send subscribes of 4 MiB - 100 bytes back to back for 20 s and never read, while a well-behaved
# client subscribes beside them (engine_websocket_flood_probe.py). The engine starts with its
# default log level in a network namespace of the script's own (port 29700 is its alone) and is
# stopped by its pid at the end. A probe, not a test: it prints the peak RSS, the RSS 10 s after
# the flooders closed, the log growth and the slowest acknowledgement.
#
#   engine_websocket_flood_bench.sh [BUILD_DIR]     (a Release build; default build-bench)
#   FLOOD_CONNECTIONS=60 FLOOD_SECONDS=20 FLOOD_AFTER=10 engine_websocket_flood_bench.sh ...
set -euo pipefail
if [ -z "${QEV_BENCH_OWN_NETWORK:-}" ]; then
  exec unshare -n env QEV_BENCH_OWN_NETWORK=1 "$0" "$@"
fi
ip link set lo up
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$root/build-bench}"
wrk_args=()
source "$root/external_libraries/ZunoLibs/Projects/ZunoSharedLibs/CommunicationLib/bench/get_bench_common.sh"
build_targets qev

export ARA_SIM_SOCKET="$workdir/sim.sock"
start engine "simulation channel listening" "$(tool_path qev)"
engine="${pids[-1]}"
url="http://[::1]:29700/api/v1/Veldran/channeltypes"
for _ in $(seq 100); do curl -s -g -o /dev/null "$url" && break; sleep 0.1; done
python3 "$(dirname "$0")/engine_websocket_flood_probe.py" "$engine" "$workdir/engine.log"
