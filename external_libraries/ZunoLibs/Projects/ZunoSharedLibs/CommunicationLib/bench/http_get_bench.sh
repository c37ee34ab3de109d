#!/usr/bin/env bash
# GET throughput of the web interface's HTTP transport (zuno-test-server) beside a minimal Poco
# HTTP server that answers the same body bytes, measured with wrk in one run on [::1].
#
#   http_get_bench.sh [BUILD_DIR]      (a Release build; default build-release)
#   WRK_ARGS="-t2 -c16 -d10s" http_get_bench.sh ...
#
# Builds the two servers, runs each with the same wrk settings (keep-alive connections) and
# prints both request rates and their ratio.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../../../.." && pwd)"
build="${1:-$root/build-release}"
wrk_args=(${WRK_ARGS:--t2 -c16 -d10s})
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-/work}" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target zuno-test-server zuno-baseline-http-server -j3 >/dev/null
tool="$(find "$build" -name zuno-test-server -type f -perm -u+x | head -1)"
baseline="$(find "$build" -name zuno-baseline-http-server -type f -perm -u+x | head -1)"

free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET6); s.bind(("::1",0)); print(s.getsockname()[1])'; }
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
workdir="$(mktemp -d)"

# Starts "$@" in the background and waits until it reports that it listens.
start() {
  local log="$workdir/$1.log"; shift
  "$@" > "$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q "listening on" "$log" && return 0; sleep 0.1; done
  echo "server did not start: $*" >&2; cat "$log" >&2; exit 1
}

rate() { wrk "${wrk_args[@]}" "$1" | awk '/Requests\/sec/ {print $2}'; }

tool_port="$(free_port)"
start tool "$tool" --port "$tool_port" --log-level warning
url="http://[::1]:$tool_port/api/v1/svc/res"
curl -s -g "$url" > "$workdir/body"
baseline_port="$(free_port)"
start baseline "$baseline" --port "$baseline_port" --body "$workdir/body"

tool_rate="$(rate "$url")"
baseline_rate="$(rate "http://[::1]:$baseline_port/api/v1/svc/res")"
echo "body: $(wc -c < "$workdir/body") bytes; wrk ${wrk_args[*]}"
echo "zuno-test-server GET:        $tool_rate requests/s"
echo "minimal Poco HTTPServer GET: $baseline_rate requests/s"
python3 -c "print('ratio (test server / baseline): %.2f' % ($tool_rate / $baseline_rate))"
