#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh          plain build (build/)
#   scripts/test.sh --asan   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   scripts/test.sh --tsan   ThreadSanitizer (build-tsan/)
#   scripts/test.sh --lint   builds the tree with clang and its lock-rule analysis (-Wthread-safety,
#                            an error); build-lint/, unoptimised, runs no test
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir=build; sanitize=""; type=RelWithDebInfo
case "${1:-}" in
  "") ;;
  --asan) dir=build-asan; sanitize=address ;;
  --tsan) dir=build-tsan; sanitize=thread ;;
  --lint) dir=build-lint; type=Debug ;;
  *) echo "usage: $0 [--asan|--tsan|--lint]" >&2; exit 2 ;;
esac
"$root/scripts/deps.sh"
if [ "$dir" = build-lint ]; then
  # Read by CMake when it first configures build-lint.
  CXX=clang++ CXXFLAGS="-Wthread-safety -Werror=thread-safety" "$root/scripts/build.sh" "$dir" "$type" ""
  exit 0
fi
"$root/scripts/build.sh" "$dir" "$type" "$sanitize"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
cd "$root/$dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
