#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize the build uses
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/build.sh says how).
# Usage: scripts/test.sh [--sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh

dir=build
label=normal
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  label=sanitizer
fi
bash scripts/build.sh "$@"

# The leak checker's walk of the OpenGL driver's dynamic thread-local blocks
# (clang 14 on this glibc) can read a bogus entry and stop at exit with a
# fatal error, depending only on the memory layout (the binary's path length
# is enough): it is told not to track them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
# The OpenGL driver's own allocations at exit are not the program's leaks.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
stage "$label tests" ctest --test-dir "$dir" --output-on-failure --parallel "${KESTRAND_JOBS:-$(nproc)}"
