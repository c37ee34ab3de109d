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
#   connections, and after each of 3 cycles of opening, subscribing and closing;
# - kept-data: the RSS with 1024 subscriptions to a large page (256 channels of 256-byte names)
#   on 1, 10 and 50 connections, then with 1024 to the channel types on as many;
# - tiny-messages: 60 connections send 300,000 empty text frames each and read the answers: the
#   peak RSS, the RSS 10 s after, the log growth;
# - many-objects: a text of 4 MiB of empty JSON objects beside a well-behaved subscriber: its
#   slowest acknowledgement, the log growth and the peak RSS; then 60 such texts at once;
# - one-change: what one change of a channel costs a connection with 1024 subscriptions to the
#   large page (messages, bytes, the engine's CPU time) and another client's subscribes;
# - stop (stop-after-changes, stop-in-storm, stop-in-notification-storm): the seconds from
#   SIGTERM to the engine's end and its exit code, after 3 changes seen by that connection, in
#   the update storm of the channels' creation and in that of a notification shown on them all;
# - distinct-slow (distinct-slow-1, distinct-slow-10): 1 and 10 connections of 1024 subscriptions
#   each to a page of its own, reading slowly while a channel on every page changes every 100 ms
#   for 60 s: the peak RSS, and another client's small subscribes and a new connection's subscribe
#   meanwhile (the slowest, any unanswered);
# - distinct-fast: one such connection that reads everything: whether each subscription's last
#   message equals a GET of its URL 10 s after the last change, and when the last one came;
# - large-behind-small: a slow reader's subscription of a large page behind 1000 of a channel
#   that changes every 100 ms: how long after its change the page's update was sent (its
#   "timestamp") and when it arrived;
# - churn: connections from 4 addresses each sending 6 refused requests and closing, a new one in
#   each one's place, for 60 s: the log growth and others' subscribes;
# - trickling: 20 peers held in the middle of a message of nearly 4 MiB send one byte more every
#   5 or 9 s: another client's subscribe of a mebibyte;
# - fragments: subscribes of 1 MiB and 4 MiB sent a byte a frame: the CPU time of the engine's
#   WebSocket reactor thread per MiB (or the rate reached after 60 s), their acknowledgements,
#   and others' subscribes meanwhile;
# - engine-output (engine-output-subscribing, engine-output-changing): a warning switched on while
#   10 connections (ENGINE_OUTPUT_CONNECTIONS) subscribe to 1024 distinct pages each, and 20 s into a channel's changes once
#   they read slowly: when a display client saw the channel show it and its presentation states,
#   when GET showed them, and how long the output module took to write it into 64 channels.
# The engine runs on PROBE_ENGINE_CPUS (0,1), the probe's clients outside its process. A probe,
# not a test: it prints figures beside their targets. Each part ends within PROBE_PART_SECONDS;
# the engine is given 30 s to end after it (then it is killed, which the output says).
#
#   engine_websocket_flood_bench.sh [BUILD_DIR]     (builds qev and qev-sim in a Release tree; default build-bench)
#   QEV_BINARY=/path/to/qev engine_websocket_flood_bench.sh     (runs that engine and the qev-sim beside it or
#     of its build tree, or QEV_SIM_BINARY; builds nothing)
#   PROBE_PARTS="flood silent" PROBE_PART_SECONDS=300 engine_websocket_flood_bench.sh ...
#   FLOOD_CONNECTIONS=60 FLOOD_SECONDS=20 FLOOD_AFTER=10 engine_websocket_flood_bench.sh ...
#   SUBSCRIPTION_EVENT_BYTES=8192 SUBSCRIPTION_RSS_CAP_MB=6000 SUBSCRIPTION_SECONDS=240 CYCLE_CONNECTIONS=3 \
#     engine_websocket_flood_bench.sh ...
#   KEPT_DATA_RSS_CAP_MB=2000 KEPT_DATA_SECONDS=120 TINY_CONNECTIONS=60 TINY_FRAMES=300000 TINY_SECONDS=60 \
#     TINY_AFTER=10 MANY_OBJECTS_CLIENTS=60 MANY_OBJECTS_SECONDS=120 ONE_CHANGE_SECONDS=150 STOP_SECONDS=150 \
#     engine_websocket_flood_bench.sh ...
#   DISTINCT_SECONDS=60 LARGE_BEHIND_SMALL_SECONDS=60 LARGE_BEHIND_SMALL_RATE=65536 CHURN_SECONDS=60 \
#     CHURN_THREADS=16 CHURN_EVENT_BYTES=1024 CHURN_ANSWERS=1 FRAGMENT_SECONDS=60 engine_websocket_flood_bench.sh ...
#   ENGINE_OUTPUT_SECONDS=30 ENGINE_OUTPUT_AFTER=20 ENGINE_OUTPUT_CONNECTIONS=10 engine_websocket_flood_bench.sh ...
set -euo pipefail
if [ -z "${QEV_BENCH_OWN_NETWORK:-}" ]; then
  exec unshare -n env QEV_BENCH_OWN_NETWORK=1 "$0" "$@"
fi
ip link set lo up
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${1:-$root/build-bench}"
parts="${PROBE_PARTS:-flood closing-in-turn closing-at-once silent subscriptions cycles kept-data tiny-messages
  many-objects one-change stop distinct-slow distinct-fast large-behind-small churn trickling fragments
  engine-output}"
part_seconds="${PROBE_PART_SECONDS:-300}"
engine_cpus="${PROBE_ENGINE_CPUS:-0,1}"
wrk_args=()
source "$root/external_libraries/ZunoLibs/Projects/ZunoSharedLibs/CommunicationLib/bench/get_bench_common.sh"
if [ -n "${QEV_BINARY:-}" ]; then
  qev="$(realpath "$QEV_BINARY")"
  # Beside the engine (as installed), or where its build tree puts it.
  sim="${QEV_SIM_BINARY:-$(dirname "$qev")/qev-sim}"
  [ -x "$sim" ] || sim="$(dirname "$qev")/../../platform/com/tools/qev-sim"
  [ -x "$sim" ] || { echo "no qev-sim beside $qev: set QEV_SIM_BINARY" >&2; exit 2; }
  sim="$(realpath "$sim")"
else
  build_targets qev qev-sim
  qev="$(tool_path qev)"
  sim="$(tool_path qev-sim)"
fi
probe="$(dirname "$0")/engine_websocket_flood_probe.py"
url="http://[::1]:29700/api/v1/Veldran/channeltypes"
echo "engine: $qev on CPUs $engine_cpus"

# ended PID: whether the process has ended (a child not yet waited for is a zombie).
ended() { local state; state="$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)"; [ -z "$state" ] || [ "$state" = Z ]; }

# run_part PART [LOG_LEVEL]: the part of the probe against a fresh engine at the log level (its
# default without one). A part may end the engine itself (SIGTERM): then its exit code is
# printed; otherwise the engine is stopped here.
run_part() {
  local part="$1" level="${2:-}" socket="$workdir/sim-$1.sock"
  start "engine-$part" "simulation channel listening" \
    taskset -c "$engine_cpus" env ${level:+ARA_LOG_LEVEL=$level} ARA_SIM_SOCKET="$socket" "$qev"
  local engine="${pids[-1]}"
  for _ in $(seq 100); do curl -s -g -o /dev/null "$url" && break; sleep 0.1; done
  QEV_SIM="$sim" ARA_SIM_SOCKET="$socket" timeout "$part_seconds" \
    python3 -B "$probe" "$part" "$engine" "$workdir/engine-$part.log" ||
    echo "$part: the probe ended with $? (124: stopped after $part_seconds s)"
  if ended "$engine"; then
    local code=0
    wait "$engine" || code=$?
    echo "$part: the engine's exit code $code (target 0)"
    return
  fi
  kill "$engine"
  for _ in $(seq 300); do ended "$engine" && break; sleep 0.1; done
  if ! ended "$engine"; then
    echo "$part: the engine had not ended 30 s after SIGTERM; killed"
    kill -KILL "$engine"
  fi
  wait "$engine" || true
}

for part in $parts; do
  case "$part" in
    closing-in-turn|closing-at-once|silent) run_part "$part" debug ;;
    stop) run_part stop-after-changes; run_part stop-in-storm; run_part stop-in-notification-storm ;;
    distinct-slow) run_part distinct-slow-1; run_part distinct-slow-10 ;;
    engine-output) run_part engine-output-subscribing; run_part engine-output-changing ;;
    *) run_part "$part" ;;
  esac
done
