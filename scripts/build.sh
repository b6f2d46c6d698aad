#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with --sanitize), showing
# the build's progress and its errors as they come. Further arguments name
# the targets to build; without any, everything is built.
#
# The normal build is g++ RelWithDebInfo with line tables for its debug
# information (enough for backtraces; configure by hand with -g for a
# debugger's view of the variables), and compiles every library header alone
# as well. The sanitizer build is clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, optimised lightly (-O1) with line tables for the
# reports and assertions kept; every library in it is also instrumented for
# libFuzzer, and it builds the fuzz targets beside the tests (scripts/fuzz.sh
# runs them).
# KESTRAND_JOBS sets how many compiles run at once (default: every core).
# KESTRAND_BENCH=OFF builds the normal build without the benchmarks.
# Usage: scripts/build.sh [--sanitize] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh

dir=build
label=normal
flags=(-DKESTRAND_WERROR=ON)
if [ "${1:-}" != "--sanitize" ]; then
  # KESTRAND_BENCH=OFF leaves the benchmarks out (CI never runs them).
  flags+=("-DKESTRAND_BENCH=${KESTRAND_BENCH:-ON}")
  flags+=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
else
  shift
  dir=build-asan
  label=sanitizer
  flags+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
    "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only"
    -DKESTRAND_SANITIZE=ON -DKESTRAND_FUZZ=ON -DKESTRAND_BENCH=OFF -DKESTRAND_HEADERS_ALONE=OFF
    -DKESTRAND_UNITY_REVERSED=ON)
fi
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done

bash scripts/deps.sh
# A precompiled header is a file ccache cannot see through by default.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# Paths below the checkout are hashed relative to it, so a clone in another
# folder (CI's) finds what this one compiled.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
stage "$label configure" cmake -S . -B "$dir" -G Ninja "${flags[@]}"
ccache_stage "$label build" cmake --build "$dir" --parallel "${KESTRAND_JOBS:-$(nproc)}" "${targets[@]}"
