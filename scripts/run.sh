#!/usr/bin/env bash
# Builds kestrand and runs it on the bundled sample game folder data/.
# Extra arguments go to the program (for example: -edit).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh | tail -n 1 >/dev/null
cd data
exec ../build/src/app/kestrand "$@"
