# Shared by the GET throughput scripts (sourced): starting servers in the background, a free
# port on [::1], a wrk run, and the comparison with the minimal Poco server that answers the
# same bytes. The sourcing script sets root, build and wrk_args first.

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-/work}" CCACHE_NOHASHDIR=1
pids=()
workdir="$(mktemp -d)"
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$workdir"' EXIT

# build_targets TARGET...: configures the Release build tree and builds the targets.
build_targets() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target "$@" -j3 >/dev/null
}

# The path of a built executable of the build tree.
tool_path() { find "$build" -name "$1" -type f -perm -u+x | head -1; }

free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET6); s.bind(("::1",0)); print(s.getsockname()[1])'; }

# launch NAME COMMAND...: starts the command in the background, its output in NAME's log.
launch() {
  local log="$workdir/$1.log"; shift
  "$@" > "$log" 2>&1 &
  pids+=($!)
}

# await NAME TEST...: waits (20 s at most) until the test command succeeds; otherwise shows
# NAME's log and ends the script.
await() {
  local name="$1"; shift
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  echo "$name did not start" >&2; cat "$workdir/$name.log" >&2; exit 1
}

# start NAME PATTERN COMMAND...: launches the command and waits until its output shows PATTERN.
start() {
  launch "$1" "${@:3}"
  await "$1" grep -q "$2" "$workdir/$1.log"
}

rate() { wrk "${wrk_args[@]}" "$1" | awk '/Requests\/sec/ {print $2}'; }

# compare LABEL URL: the URL's body is fetched once; two minimal Poco servers answer the same
# bytes, one on its server threads, one through a single worker thread that makes each answer
# while the server thread waits (the least a server with a data thread can cost); all three are
# measured with the same wrk settings.
compare() {
  local label="$1" url="$2"
  curl -s -g "$url" > "$workdir/body"
  local path="${url#http://\[::1\]:*/}"
  local baseline_port handoff_port
  baseline_port="$(free_port)"
  start baseline "listening on" "$(tool_path zuno-baseline-http-server)" --port "$baseline_port" --body "$workdir/body"
  handoff_port="$(free_port)"
  start handoff "listening on" "$(tool_path zuno-baseline-http-server)" --port "$handoff_port" --body "$workdir/body" --handoff
  local measured baseline handoff
  measured="$(rate "$url")"
  baseline="$(rate "http://[::1]:$baseline_port/$path")"
  handoff="$(rate "http://[::1]:$handoff_port/$path")"
  echo "body: $(wc -c < "$workdir/body") bytes; wrk ${wrk_args[*]}"
  printf '%-36s %s requests/s\n' "$label GET:" "$measured" "minimal Poco HTTPServer GET:" "$baseline" \
    "minimal Poco HTTPServer, handoff GET:" "$handoff"
  python3 -c "print('ratio ($label / baseline): %.2f' % ($measured / $baseline))"
  python3 -c "print('ratio ($label / handoff baseline): %.2f' % ($measured / $handoff))"
}
