#!/usr/bin/env bash
# CPU time of the idle engine with its web interface up and no client: the engine starts in a
# network namespace of the script's own (port 29700 and the registry's port are its alone),
# settles past its start-up timers (the services' time-out after 5 s, the missing-signal
# notifications after 5 s and 30 s), and then its CPU time over the measured span is read from
# /proc: utime + stime of the process (clock ticks) and the run time of each thread
# (schedstat, nanoseconds), with the wake-ups of each thread (voluntary + involuntary switches).
# A service registry answers on [::1]:80, as in the vehicle: without one the engine probes for
# it ten times a second while it retries.
#
#   engine_idle_bench.sh [BUILD_DIR]     (a Release build; default build-release)
#   IDLE_SETTLE=40 IDLE_SECONDS=20 engine_idle_bench.sh ...
set -euo pipefail
if [ -z "${QEV_BENCH_OWN_NETWORK:-}" ]; then
  exec unshare -n env QEV_BENCH_OWN_NETWORK=1 "$0" "$@"
fi
ip link set lo up
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$root/build-release}"
settle="${IDLE_SETTLE:-40}"
seconds="${IDLE_SECONDS:-20}"
wrk_args=()
source "$root/external_libraries/ZunoLibs/Projects/ZunoSharedLibs/CommunicationLib/bench/get_bench_common.sh"
build_targets qev zuno-fake-service-registry

start registry "listening on" "$(tool_path zuno-fake-service-registry)"
export ARA_SIM_SOCKET="$workdir/sim.sock" ARA_LOG_LEVEL=warn
# Its log shows warnings only: the simulation channel's socket tells that it runs.
launch engine "$(tool_path qev)"
await engine test -S "$ARA_SIM_SOCKET"
engine="${pids[-1]}"
url="http://[::1]:29700/api/v1/Veldran/channeltypes"
for _ in $(seq 100); do curl -s -g -o /dev/null "$url" && break; sleep 0.1; done
sleep "$settle"

# Per thread: "tid name run-time-ns switches", from /proc of the engine.
threads() {
  for task in /proc/"$engine"/task/*; do
    local switches
    switches="$(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")"
    echo "${task##*/} $(tr ' ' '_' < "$task/comm") $(cut -d' ' -f1 "$task/schedstat") $switches"
  done
}
ticks() { awk '{print $14 + $15}' "/proc/$engine/stat"; }

threads > "$workdir/before"
ticks_before="$(ticks)"
sleep "$seconds"
ticks_after="$(ticks)"
threads > "$workdir/after"

hz="$(getconf CLK_TCK)"
echo "idle engine with its web interface, no client, ${seconds} s after ${settle} s of settling"
python3 - "$workdir/before" "$workdir/after" "$ticks_before" "$ticks_after" "$hz" "$seconds" <<'EOF'
import sys
def read(path):
    rows = {}
    for line in open(path):
        tid, name, ns, switches = line.split()
        rows[tid] = (name, int(ns), int(switches))
    return rows
before, after = read(sys.argv[1]), read(sys.argv[2])
ticks = int(sys.argv[4]) - int(sys.argv[3])
hz, seconds = int(sys.argv[5]), float(sys.argv[6])
total = 0
for tid, (name, ns, switches) in sorted(after.items(), key=lambda row: int(row[0])):
    ns0, switches0 = before.get(tid, (name, 0, 0))[1:]
    total += ns - ns0
    if ns != ns0 or switches != switches0:
        print("  thread %-7s %-16s %9.3f ms  %6.1f wake-ups/s" % (tid, name, (ns - ns0) / 1e6, (switches - switches0) / seconds))
print("utime+stime: %d ticks = %.0f ms" % (ticks, ticks * 1000.0 / hz))
print("run time of all threads: %.3f ms (%.4f %% of a core)" % (total / 1e6, total / 1e7 / seconds))
EOF
