#!/bin/sh
# Builds the first door with the kit as a subproject of its own build, once
# through add_subdirectory and once through FetchContent: the door gets
# doorkit::doorkit, none of the kit's tests, doors or tools are configured,
# and the door runs on a pseudo-terminal.
#   check-subproject.sh SOURCE_DIR BUILD_DIR    (BUILD_DIR: for door_screen)
. "$(dirname "$0")/../support/scratch.sh"
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
cp -r "$source/tests/install/subproject" "$scratch/door"
cp -r "$source/tests/install/hello" "$scratch/door/hello"
"$build/dropgen" --alias jane --output "$scratch/DOOR32.SYS" >/dev/null

for by in subdirectory fetch; do
  out="$scratch/build-$by"
  cmake -S "$scratch/door" -B "$out" -DDOORKIT_SOURCE="$source" -DDOORKIT_BY="$by" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >"$scratch/configure.txt"
  targets=$(cmake --build "$out" --target help)
  for target in doorkit hello; do
    echo "$targets" | grep -q "\.\.\. $target\$" || { echo "$by: no target $target"; exit 1; }
  done
  for target in unit_tests e2e_tests vornel1 tavern dropgen door_screen; do
    if echo "$targets" | grep -q "\.\.\. $target\$"; then echo "$by: $target was configured"; exit 1; fi
  done
  cmake --build "$out" >/dev/null
  "$build/door_screen" --dir "$scratch" --expect "colour?" --send "teal\r" --expect "Teal it is" \
    --send "x" -- "$out/hello" DOOR32.SYS >/dev/null
  echo "subproject ($by): the kit's library alone, and the door runs"
done
