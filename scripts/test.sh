#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh          AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/); CI runs this
#   scripts/test.sh --plain  without a sanitizer (build/)
#   scripts/test.sh --tsan   ThreadSanitizer (build-tsan/)
#   scripts/test.sh --lint   builds the tree with clang and its lock-rule analysis (-Wthread-safety,
#                            an error); build-lint/, unoptimised, runs no test
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir=build-asan; sanitize=address; type=RelWithDebInfo
case "${1:-}" in
  "" | --asan) ;;
  --plain) dir=build; sanitize="" ;;
  --tsan) dir=build-tsan; sanitize=thread ;;
  --lint) dir=build-lint; type=Debug ;;
  *) echo "usage: $0 [--plain|--tsan|--lint]" >&2; exit 2 ;;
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
