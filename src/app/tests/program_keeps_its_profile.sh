#!/bin/sh
# The program run twice on one documents folder, as a player starts it one
# day and the next: the first run creates the profile "Player"; between the
# runs its gamma is set to 1.5 in the profile's options.set by hand; the
# second run finds that profile, creates no other and leaves the 1.5 in the
# file (it read the file, and did not make the profile again from the
# default's values).
# Usage: program_keeps_its_profile.sh <program> <documents folder>
set -eu
program=$1
documents=$2
profiles="$documents/my games/kestrand/profiles"
rm -rf "$documents"
mkdir -p "$documents"

echo q | "$program"
options="$profiles/player/options.set"
[ -f "$options" ] || { echo "the first run made no profile Player"; exit 1; }
grep -q "{gamma 1}" "$options" || { echo "no gamma of 1 in $options"; exit 1; }
sed -i 's/{gamma 1}/{gamma 1.5}/' "$options"
before=$(ls -A "$profiles" "$profiles/player")

echo q | "$program"
after=$(ls -A "$profiles" "$profiles/player")
[ "$before" = "$after" ] || { printf 'the second run changed the profiles:\n%s\n--\n%s\n' "$before" "$after"; exit 1; }
grep -qx '"Player".\{0,1\}' "$profiles/lastuser" || { echo "lastuser: $(cat "$profiles/lastuser")"; exit 1; }
grep -q "{gamma 1.5}" "$options" || { echo "the gamma of 1.5 is gone from $options"; exit 1; }
echo "the profile Player was kept with its gamma of 1.5"
