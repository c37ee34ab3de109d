#!/usr/bin/env bash
# scripts/build.sh <build-dir> <build-type> [sanitizer]: configures and builds the whole tree.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; type="$2"; sanitize="${3:-}"
cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DQEV_SANITIZE="$sanitize" >/dev/null
cmake --build "$root/$dir" --parallel "$(nproc)"
