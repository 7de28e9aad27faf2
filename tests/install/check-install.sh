#!/bin/sh
# Installs the kit from a build tree into a scratch prefix, builds the first
# door (tests/install/hello) outside the source tree against it, once with
# CMake's find_package and once with pkg-config, and runs both on a
# pseudo-terminal.
#   check-install.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cp -r "$source/tests/install/hello" "$scratch/hello"

cmake -S "$scratch/hello" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/cmake-build" >/dev/null
PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig"
export PKG_CONFIG_PATH
# shellcheck disable=SC2046
c++ -Wall -Wextra -Wpedantic -Werror -o "$scratch/hello-pkg-config" "$scratch/hello/hello.cpp" \
  $(pkg-config --cflags --libs doorkit)

cd "$scratch"
"$scratch/prefix/bin/dropgen" --alias jane --minutes 42 >/dev/null
for door in "$scratch/cmake-build/hello" "$scratch/hello-pkg-config"; do
  screen=$("$build/tests/door_screen" --expect "colour?" --send "deep blue\r" \
    --expect "Press any key" --send "x" -- "$door" DOOR32.SYS)
  echo "$screen" | grep -q "Hello, jane!" || { echo "$door: no greeting"; echo "$screen"; exit 1; }
  echo "$screen" | grep -q "You have 4[12] minutes left." || { echo "$door: no time"; echo "$screen"; exit 1; }
  echo "$screen" | grep -q "Deep Blue it is." || { echo "$door: no answer"; echo "$screen"; exit 1; }
  echo "installed kit: $(basename "$door") builds and runs"
done
