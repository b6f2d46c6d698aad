#!/bin/sh
# After the program's first start on an empty documents folder: the
# profile "Player" with its four files and its "save" folder, named in
# "lastuser".
# Usage: first_start_made_the_profile.sh <documents folder>
set -eu
profiles="$1/my games/kestrand/profiles"
for file in options.set keys.set settings.set game_progress.set; do
  [ -f "$profiles/player/$file" ] || { echo "the first start made no $file for the profile Player"; exit 1; }
done
[ -d "$profiles/player/save" ] || { echo "the first start made no save folder for the profile Player"; exit 1; }
grep -q '^"Player"' "$profiles/lastuser" || { echo "lastuser does not name Player"; exit 1; }
