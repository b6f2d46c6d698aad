#!/usr/bin/env bash
# Builds the program alone and runs it on the bundled sample game folder
# data/, editing the sample level "valley:patrol" (-edit valley:patrol).
# Arguments, when given, replace those as the program's command line (for
# example "-edit MAP:MISSION [-level DIFFICULTY]" for another level of the
# folder). Without a display (no DISPLAY or WAYLAND_DISPLAY) its windows are
# virtual and the terminal alone talks to it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh kestrand
if [ $# -eq 0 ]; then
  set -- -edit valley:patrol
fi
cd data
exec ../build/src/app/kestrand "$@"
