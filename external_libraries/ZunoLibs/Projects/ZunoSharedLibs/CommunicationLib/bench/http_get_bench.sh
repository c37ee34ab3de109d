#!/usr/bin/env bash
# GET throughput of the web interface's HTTP transport (zuno-test-server) beside minimal Poco
# HTTP servers that answer the same body bytes (on their server threads, and through one worker
# thread), measured with wrk in one run on [::1].
#
#   http_get_bench.sh [BUILD_DIR]      (a Release build; default build-release)
#   WRK_ARGS="-t2 -c16 -d10s" http_get_bench.sh ...
#
# Builds the servers, runs each with the same wrk settings (keep-alive connections) and prints
# the request rates and the ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../../../.." && pwd)"
build="${1:-$root/build-release}"
wrk_args=(${WRK_ARGS:--t2 -c16 -d10s})
source "$(dirname "$0")/get_bench_common.sh"
build_targets zuno-test-server zuno-baseline-http-server

tool_port="$(free_port)"
start tool "listening on" "$(tool_path zuno-test-server)" --port "$tool_port" --log-level warning
compare "zuno-test-server" "http://[::1]:$tool_port/api/v1/svc/res"
