#!/usr/bin/env bash
# Builds the program with ThreadSanitizer (clang, into build-tsan/) and runs
# it on a virtual display from the sample data as scripts/run.sh starts it,
# on the sample level: its start-up, splash included, then the level loaded,
# drawn and its scene and mission running for some seconds
# (KESTRAND_THREAD_CHECK_SECONDS, default 15) after the program says it is
# up, then tells it to quit. Any report of the thread checker fails the run
# and prints the log, as does a level that did not load.
# With KESTRAND_THREAD_CHECK_TESTS=1 it also builds and runs the sound, device
# and render tests under the checker (some minutes more to build; CI leaves
# them out for its time).
# The program is built unoptimised: the checker finds the same races in it,
# the run waits for the level however long it takes, and -O1 cost half as much
# again to compile.
# Needs xvfb-run (scripts/deps.sh installs it).
# Usage: scripts/thread_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh

bash scripts/deps.sh
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# Paths below the checkout are hashed relative to it, so a clone in another
# folder (CI's) finds what this one compiled.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
root=$PWD
tests=()
if [ "${KESTRAND_THREAD_CHECK_TESTS:-0}" = 1 ]; then
  tests=(platform/sound/sound_tests device/device_tests render/render_tests)
fi
stage "thread checker configure" cmake -S . -B build-tsan -G Ninja -DKESTRAND_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_C_FLAGS_DEBUG=-O0 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -gline-tables-only" -DKESTRAND_THREAD_SANITIZE=ON \
  -DKESTRAND_TESTS=$([ ${#tests[@]} -gt 0 ] && echo ON || echo OFF) -DKESTRAND_BENCH=OFF -DKESTRAND_HEADERS_ALONE=OFF
ccache_stage "thread checker build" cmake --build build-tsan --parallel "${KESTRAND_JOBS:-$(nproc)}" --target kestrand \
  "${tests[@]##*/}"

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/documents" "$run/runtime"
check() {
  cd data
  # The quit comes once the program has been up (the level loaded) for the
  # seconds asked, however long its start-up took under the checker.
  (
    for _ in $(seq 600); do
      grep -q "type q to quit" "$run/output" 2>/dev/null && break
      sleep 0.5
    done
    sleep "${KESTRAND_THREAD_CHECK_SECONDS:-15}"
    echo q
  ) |
    KESTRAND_DOCUMENTS_DIR="$run/documents" XDG_RUNTIME_DIR="$run/runtime" \
      TSAN_OPTIONS="suppressions=$PWD/../scripts/tsan.supp exitcode=66 second_deadlock_stack=1" \
      xvfb-run -a ../build-tsan/src/app/kestrand -edit valley:patrol >"$run/output" 2>&1 || true
  if grep -q "WARNING: ThreadSanitizer" "$run/output"; then
    cat "$run/output"
    echo "thread check: the thread checker reported the program on the sample level" >&2
    return 1
  fi
  if ! grep -q "type q to quit" "$run/output"; then
    cat "$run/output"
    echo "thread check: the program did not start" >&2
    return 1
  fi
  if grep -q "not loaded" "$run/output"; then
    cat "$run/output"
    echo "thread check: the sample level did not load" >&2
    return 1
  fi
  echo "thread check: the sample level loaded, ran and quit without a report"
}
stage "thread checker run" check
run_tests() {
  for test in "${tests[@]}"; do
    if ! TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp exitcode=66" "$root/build-tsan/src/$test" >"$run/output" 2>&1; then
      cat "$run/output"
      echo "thread check: $test failed or the thread checker reported it" >&2
      return 1
    fi
  done
  echo "thread check: ${#tests[@]} test binaries without a report"
}
if [ ${#tests[@]} -gt 0 ]; then stage "thread checker tests" run_tests; fi
