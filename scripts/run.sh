#!/usr/bin/env bash
# Installs what is missing, builds the engine and qev-sim in Release and runs the engine in the
# foreground. Ctrl-C or SIGTERM ends it in order.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build-release Release "" qev qev-sim
exec "$root/build-release/src/MainModule/qev"
