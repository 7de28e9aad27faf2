#!/bin/sh
# Installs the doors from a build tree as a sysop would, staged with DESTDIR
# under the prefix /opt/doors, and runs each from its own directory on a
# pseudo-terminal, with a drop file written elsewhere, as a board starts it.
# A configuration the sysop has edited survives a second install.
#   check-doors.sh BUILD_DIR
. "$(dirname "$0")/../support/scratch.sh"
build=$(cd "$1" && pwd)
doors="$scratch/stage/opt/doors"
screen="$build/door_screen"

DESTDIR="$scratch/stage" cmake --install "$build" --component doors --prefix /opt/doors >/dev/null
for file in vornel1/vornel1 vornel1/zandrel.cfg tavern/tavern tavern/tavern.ini tavern/art/lamplight.ans \
            tavern/art/lamplight.asc; do
  [ -f "$doors/$file" ] || { echo "not installed: $file"; exit 1; }
done
# Each door's start scripts for the boards, beside it and runnable.
for door in vornel1 tavern; do
  for script in wwiv.sh wwiv-socket.sh magicka.sh enigma-socket.sh; do
    [ -x "$doors/$door/$script" ] || { echo "not installed as a program: $door/$script"; exit 1; }
  done
done

# The board writes the node's drop file in a directory of its own.
mkdir -p "$scratch/node1"
"$build/dropgen" --alias jane --output "$scratch/node1/DOOR32.SYS" >/dev/null

out=$("$screen" --dir "$doors/vornel1" --expect "Press ENTER to quit" --send "\r" \
  -- "$doors/vornel1/vornel1" "$scratch/node1/DOOR32.SYS")
echo "$out" | grep -q "Ansi is art/kv-hof.ans" || { echo "vornel1:"; echo "$out"; exit 1; }
echo "installed doors: vornel1 runs from $doors/vornel1"

# As WWIV 5 runs a chain: through bash, in the board's own folder.
out=$(cd "$scratch" && "$screen" --dir "$scratch" --expect "Press ENTER to quit" --send "\r" \
  -- /bin/bash -c "$doors/vornel1/wwiv.sh $scratch/node1/DOOR32.SYS")
echo "$out" | grep -q "Ansi is art/kv-hof.ans" || { echo "vornel1 through wwiv.sh:"; echo "$out"; exit 1; }
echo "installed doors: vornel1 runs through its WWIV script from the board's folder"

# The page prompt comes only with the art; door_screen fails if it never does.
"$screen" --dir "$doors/tavern" --expect "Your choice:" --send "a" --expect "ontinuous?" \
  --send "c" --expect "Come back soon" --send "x" --expect "Your choice:" --send "q" \
  --expect "Safe travels!" -- "$doors/tavern/tavern" "$scratch/node1/DOOR32.SYS" >/dev/null
echo "installed doors: tavern runs from $doors/tavern, with its art"

echo "Welcome to my board/" > "$doors/vornel1/zandrel.cfg"
printf '[tavern]\nname = The Gilded Goose\n' > "$doors/tavern/tavern.ini"
DESTDIR="$scratch/stage" cmake --install "$build" --component doors --prefix /opt/doors >/dev/null
grep -q "Welcome to my board/" "$doors/vornel1/zandrel.cfg" ||
  { echo "the sysop's zandrel.cfg was overwritten"; exit 1; }
grep -q "The Gilded Goose" "$doors/tavern/tavern.ini" || { echo "the sysop's tavern.ini was overwritten"; exit 1; }
echo "installed doors: the sysop's configuration survives a new install"

# The example door keeps its data in data/, given to the board's user by
# the install: as that user, the guest book is signed and kept there.
[ -d "$doors/tavern/data" ] || { echo "not installed: tavern/data"; exit 1; }
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$scratch" "$scratch/stage" "$scratch/node1"
  DESTDIR="$scratch/stage" DOOR_USER=nobody cmake --install "$build" --component doors --prefix /opt/doors >/dev/null
  owner=$(stat -c %U "$doors/tavern/data")
  [ "$owner" = nobody ] || { echo "tavern/data belongs to $owner, not to the board's user"; exit 1; }
  "$screen" --dir "$doors/tavern" --expect "Your choice:" --send "s" --expect "Your name:" --send "\r" \
    --expect "Press any key" --send "x" --expect "Your choice:" --send "q" --expect "Safe travels!" \
    -- setpriv --reuid=nobody --regid=nogroup --clear-groups "$doors/tavern/tavern" "$scratch/node1/DOOR32.SYS" \
    > "$scratch/screen"
  [ "$(cat "$doors/tavern/data/guestbook.txt")" = "jane" ] ||
    { echo "the guest book as the board's user:"; ls -la "$doors/tavern/data"; od -c "$doors/tavern/data/guestbook.txt"; exit 1; }
  [ "$(stat -c %U "$doors/tavern/data/guestbook.txt")" = nobody ] || { echo "the guest book's owner"; exit 1; }
  echo "installed doors: the tavern keeps its guest book in data/ as the board's user"
else
  echo "installed doors: not root, so the board's user is not tried"
fi
