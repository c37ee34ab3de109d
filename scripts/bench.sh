#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release (build-bench/) and runs each of
# them; arguments go to every benchmark (e.g. --benchmark_filter=Queue).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build-bench Release "" qev_benchmarks
mapfile -t benchmarks < "$root/build-bench/benchmarks.txt"
if [ ${#benchmarks[@]} -eq 0 ]; then
  echo "no benchmarks: Google Benchmark was not found" >&2
  exit 1
fi
for benchmark in "${benchmarks[@]}"; do
  echo "== $(basename "$benchmark")"
  "$benchmark" "$@"
done
