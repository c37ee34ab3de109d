#!/usr/bin/env bash
# The engine under a flood of routine starts through its simulation socket, as a script driving
# qev-sim in a loop makes it (engine_simulation_flood_probe.py tells what it sends and prints):
# the engine runs on PROBE_ENGINE_CPUS (0,1) in a network namespace of the script's own (port
# 29700 is its alone), the clients on PROBE_CLIENT_CPUS (2-5), and the engine is stopped by its
# pid at the end. A probe, not a test: it prints figures beside their targets.
#
#   engine_simulation_flood_bench.sh [BUILD_DIR]     (builds qev and qev-sim in a Release tree; default build-bench)
#   QEV_BINARY=/path/to/qev engine_simulation_flood_bench.sh     (that engine and the qev-sim of its build tree)
#   FLOOD_SECONDS=20 RAW_WRITERS=2 QEV_SIM_LOOPS=4 engine_simulation_flood_bench.sh ...
#   ENGINE_LOG_LEVEL=debug FLOOD_LOG=/tmp/engine.log engine_simulation_flood_bench.sh ...   (the engine's log
#     level, and where its log is kept)
set -euo pipefail
if [ -z "${QEV_BENCH_OWN_NETWORK:-}" ]; then
  exec unshare -n env QEV_BENCH_OWN_NETWORK=1 "$0" "$@"
fi
ip link set lo up
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$root/build-bench}"
engine_cpus="${PROBE_ENGINE_CPUS:-0,1}"
client_cpus="${PROBE_CLIENT_CPUS:-2-5}"
wrk_args=()
source "$root/external_libraries/ZunoLibs/Projects/ZunoSharedLibs/CommunicationLib/bench/get_bench_common.sh"
if [ -n "${QEV_BINARY:-}" ]; then
  qev="$(realpath "$QEV_BINARY")"
  sim="$(realpath "$(dirname "$qev")/../../platform/com/tools/qev-sim")"
else
  build_targets qev qev-sim
  qev="$(tool_path qev)"
  sim="$(tool_path qev-sim)"
fi
socket="$workdir/sim.sock"
echo "engine: $qev on CPUs $engine_cpus, clients on CPUs $client_cpus"
start engine "simulation channel listening" taskset -c "$engine_cpus" \
  env ${ENGINE_LOG_LEVEL:+ARA_LOG_LEVEL=$ENGINE_LOG_LEVEL} ARA_SIM_SOCKET="$socket" "$qev"
engine="${pids[-1]}"
for _ in $(seq 100); do curl -s -g -o /dev/null "http://[::1]:29700/api/v1/Veldran/notifications" && break; sleep 0.1; done
ARA_SIM_SOCKET="$socket" taskset -c "$client_cpus" \
  python3 -B "$(dirname "$0")/engine_simulation_flood_probe.py" "$engine" "$workdir/engine.log" "$socket" "$sim"
kill "$engine"
wait "$engine" || echo "the engine's exit code: $?"
if [ -n "${FLOOD_LOG:-}" ]; then cp "$workdir/engine.log" "$FLOOD_LOG"; fi
