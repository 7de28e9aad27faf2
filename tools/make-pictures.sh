#!/bin/sh
# Draws the README's pictures from real runs: each door runs on a
# pseudo-terminal, door_screen plays the caller, and libvterm's rendering of
# the screen is written as SVG to docs/pictures/.
#   tools/make-pictures.sh [BUILD_DIR]      (after make test)
set -eu
if [ "${1:-}" = "--help" ]; then
  echo "usage: tools/make-pictures.sh [BUILD_DIR]"
  echo
  echo "Runs each door on a pseudo-terminal, plays the caller with door_screen and"
  echo "draws what the libvterm terminal emulator shows as SVG in docs/pictures/."
  echo "BUILD_DIR (default build) must hold the doors, dropgen and door_screen,"
  echo "as make test leaves it."
  exit 0
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/pictures"
screen="$build/door_screen"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$out"

cd "$scratch"
"$build/dropgen" --alias jcaller --name "Jane Caller" --minutes 60 --output "$scratch/DOOR32.SYS" >/dev/null
cp "$root/sample/run/zandrel.cfg" "$scratch/"

# The example door in a directory of its own, as a board runs it: its art,
# and a guest book that others have signed before.
mkdir "$scratch/tavern"
ln -s "$root/examples/tavern/art" "$scratch/tavern/art"
mkdir "$scratch/tavern/data"
printf 'Old Tom\nMara of the Hills\nSysop\n' > "$scratch/tavern/data/guestbook.txt"

"$screen" --size 80x12 --expect "Press ENTER to quit" --svg "$out/sample-door.svg" \
  --dir "$scratch" -- "$build/vornel1" DOOR32.SYS >/dev/null

"$screen" --expect "Your choice:" --expect "Leave the tavern" --wait 0.3 --svg "$out/tavern-menu.svg" \
  --dir "$scratch/tavern" -- "$build/tavern" "$scratch/DOOR32.SYS" >/dev/null

"$screen" --expect "Leave the tavern" --send "\x1b[B\x1b[B" --wait 0.2 --send "\r" --expect "Press any key" \
  --wait 0.2 --svg "$out/tavern-pop-up.svg" \
  --dir "$scratch/tavern" -- "$build/tavern" "$scratch/DOOR32.SYS" >/dev/null

"$screen" --expect "Your choice:" --send "a" --expect "ontinuous?" --wait 0.3 --svg "$out/tavern-sign.svg" \
  --dir "$scratch/tavern" -- "$build/tavern" "$scratch/DOOR32.SYS" >/dev/null

"$screen" --cp437 --expect "Your choice:" --send "a" --expect "ontinuous?" --wait 0.3 \
  --svg "$out/tavern-sign-cp437.svg" --dir "$scratch/tavern" -- "$build/tavern" "$scratch/DOOR32.SYS" >/dev/null

"$screen" --expect "Your choice:" --send "s" --expect "Your name:" --send "\x7f\x7f\x7f\x7f\x7f\x7f\x7fjANE caller\r" \
  --expect "Press any key" --svg "$out/tavern-guest-book.svg" \
  --dir "$scratch/tavern" -- "$build/tavern" "$scratch/DOOR32.SYS" >/dev/null

ls "$out"
