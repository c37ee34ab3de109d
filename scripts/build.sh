#!/usr/bin/env bash
# scripts/build.sh <build-dir> <build-type> [<sanitizer> [<target>...]]: configures the tree and
# builds the targets (all of the default build without any). <sanitizer>: "", address or thread.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; type="$2"; sanitize="${3:-}"
targets=()
for target in "${@:4}"; do targets+=(--target "$target"); done
cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DQEV_SANITIZE="$sanitize" >/dev/null
cmake --build "$root/$dir" --parallel "$(nproc)" "${targets[@]}"
