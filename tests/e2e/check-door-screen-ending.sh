#!/bin/sh
# door_screen ends a door still running as a board does: SIGHUP, then
# SIGTERM a second later, then SIGKILL, and says which it took.
#   check-door-screen-ending.sh DOOR_SCREEN SIGNAL_DOOR
. "$(dirname "$0")/../support/scratch.sh"
screen=$1
door=$2
# An --expect that waits in vain (status 124), and steps that are done
# while the door runs (status 0).
for case in "none HUP SIGHUP 124" "hup HUP,TERM SIGTERM 0" "both HUP,TERM SIGKILL 0"; do
  set -- $case
  rm -f "$scratch/signals"
  status=0
  text="ready"
  [ "$4" = 124 ] && text="never shown"
  "$screen" --dir "$scratch" --expect "$text" -- "$door" "$1" >"$scratch/screen" 2>"$scratch/errors" || status=$?
  [ "$status" = "$4" ] || { echo "$1: status $status, not $4"; exit 1; }
  got=$(tr '\n' ',' < "$scratch/signals" | sed 's/,$//')
  [ "$got" = "$2" ] || { echo "$1: the door got \"$got\", not \"$2\""; exit 1; }
  grep -q "it was ended with $3" "$scratch/errors" || { echo "$1:"; cat "$scratch/errors"; exit 1; }
  grep -q ready "$scratch/screen" || { echo "$1: the screen"; cat "$scratch/screen"; exit 1; }
  echo "door_screen: a door that $1 stays on was ended with $3"
done
