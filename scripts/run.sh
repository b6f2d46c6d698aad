#!/usr/bin/env bash
# Builds the program alone and runs it on the bundled sample game folder
# data/. Extra arguments go to the program's command line (for example
# "-view resource/interface/splash_editor.bmp", the resource viewer's
# start-up; the editor's and the game's switches are read by pages not
# built yet). Without a display (no DISPLAY or WAYLAND_DISPLAY) its windows
# are virtual and the terminal alone talks to it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh kestrand
cd data
exec ../build/src/app/kestrand "$@"
