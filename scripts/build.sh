#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with --sanitize), showing
# the build's progress and its errors as they come. Further arguments name
# the targets to build; without any, everything is built.
# Usage: scripts/build.sh [--sanitize] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
flags=(-DKESTRAND_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  shift
  dir=build-asan
  flags+=(-DKESTRAND_SANITIZE=ON -DKESTRAND_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done

bash scripts/deps.sh
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
