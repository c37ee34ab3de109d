#!/usr/bin/env bash
# GET throughput of the engine's "notifications" (the web-interface service "Veldran" on
# [::1]:29700, holding one notification that qev-sim switched on) beside two minimal Poco HTTP
# servers that answer the same body bytes, one on its server threads and one through a single
# worker thread (the least a server whose data belongs to one thread costs), measured with wrk
# in one run, in a network namespace of the script's own (port 29700 and the registry's port
# are its alone).
#
#   engine_get_bench.sh [BUILD_DIR]      (a Release build; default build-release)
#   WRK_ARGS="-t2 -c16 -d10s" engine_get_bench.sh ...
set -euo pipefail
if [ -z "${QEV_BENCH_OWN_NETWORK:-}" ]; then
  exec unshare -n env QEV_BENCH_OWN_NETWORK=1 "$0" "$@"
fi
ip link set lo up
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$root/build-release}"
wrk_args=(${WRK_ARGS:--t2 -c16 -d10s})
source "$root/external_libraries/ZunoLibs/Projects/ZunoSharedLibs/CommunicationLib/bench/get_bench_common.sh"
build_targets qev qev-sim zuno-baseline-http-server

export ARA_SIM_SOCKET="$workdir/sim.sock" ARA_LOG_LEVEL=warn
# Its log shows warnings only: the simulation channel's socket tells that it runs.
launch engine "$(tool_path qev)"
await engine test -S "$ARA_SIM_SOCKET"
sim="$(tool_path qev-sim)"
"$sim" offer --all >/dev/null   # every service present: no missing-signal notification joins
"$sim" push EmergencyAssist notifications '[{"type":1,"value":1}]' >/dev/null   # 0xA6EA
url="http://[::1]:29700/api/v1/Veldran/notifications"
for _ in $(seq 100); do curl -s -g "$url" | grep -q 42730 && break; sleep 0.1; done
compare "engine notifications" "$url"
