#!/bin/sh
# Installs the kit from a build tree into a scratch prefix and builds doors
# outside the source tree against it, each through CMake's find_package and
# through pkg-config, then runs them on a pseudo-terminal:
#   hello  the first door of the door author's guide (C++20), and its first
#          unit test on doorkit::testing;
#   game   a door (C++23) whose game is a shared library, with its own
#          session.h and its own ClearScreen and FileExists;
#   split  a door whose program and game (a shared object) both link the
#          shared kit (doorkit::shared, doorkit-shared): one Session;
#   endings  a door author's tests that reach each of the kit's endings:
#          each fails naming it, and the tests after it run.
# Also: the installed library defines nothing outside namespace doorkit, and
# a door built below C++20 is told so.
#   check-install.sh BUILD_DIR
. "$(dirname "$0")/../support/scratch.sh"
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
warnings="-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror"
screen="$build/door_screen"

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cp -r "$source/tests/install/hello" "$source/tests/install/game" "$source/tests/install/split" \
  "$source/tests/install/endings" "$scratch/"
PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig"
export PKG_CONFIG_PATH

for library in libdoorkit.a libdoorkit-testing.a libdoorkit-league.a; do
  # Weak symbols (W, V) are the standard library's template instances.
  outside=$(nm -C --defined-only "$scratch/prefix/lib/$library" | grep -E ' [TDBR] ' |
    grep -v ' doorkit::' || true)
  [ -z "$outside" ] || { echo "$library: symbols outside namespace doorkit:"; echo "$outside"; exit 1; }
done
echo "installed kit: every symbol its libraries define is in namespace doorkit"

for door in hello game split endings; do
  cmake -S "$scratch/$door" -B "$scratch/$door-cmake" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
    -DCMAKE_CXX_FLAGS="$warnings" >/dev/null
  cmake --build "$scratch/$door-cmake" >/dev/null
done
# shellcheck disable=SC2046,SC2086
c++ -std=c++20 $warnings -o "$scratch/hello-pkg-config" "$scratch/hello/hello.cpp" \
  $(pkg-config --cflags --libs doorkit)
# shellcheck disable=SC2046,SC2086
c++ -std=c++23 $warnings -fPIC -shared -I"$scratch/game/include" -o "$scratch/libgame.so" \
  "$scratch/game/game.cpp" $(pkg-config --cflags --libs doorkit)
# shellcheck disable=SC2086
c++ -std=c++23 $warnings -I"$scratch/game/include" -o "$scratch/game-pkg-config" \
  "$scratch/game/main.cpp" -L"$scratch" -lgame -Wl,-rpath,"$scratch"

# shellcheck disable=SC2046,SC2086
c++ -std=c++20 $warnings -fPIC -shared -o "$scratch/libgreeting.so" "$scratch/split/greeting.cpp" \
  $(pkg-config --cflags --libs doorkit-shared)
# shellcheck disable=SC2046,SC2086
c++ -std=c++20 $warnings -o "$scratch/split-pkg-config" "$scratch/split/main.cpp" \
  -L"$scratch" -lgreeting -Wl,-rpath,"$scratch" $(pkg-config --cflags --libs doorkit-shared)
# The shared kit's pkg-config file ties no door to its prefix.
readelf -d "$scratch/split-pkg-config" | grep -q "$scratch/prefix" &&
  { echo "pkg-config doorkit-shared put the kit's prefix in the door"; exit 1; }
# The door finds it by an rpath of its own: lib/ beside the program.
mkdir -p "$scratch/travelling/lib"
cp "$scratch/prefix/lib/libdoorkit.so.0" "$scratch/libgreeting.so" "$scratch/travelling/lib/"
# shellcheck disable=SC2046,SC2086,SC2016
c++ -std=c++20 $warnings -o "$scratch/travelling/split" "$scratch/split/main.cpp" \
  -L"$scratch" -lgreeting -Wl,-rpath,'$ORIGIN/lib' $(pkg-config --cflags --libs doorkit-shared)
soname=$(readelf -d "$scratch/prefix/lib/libdoorkit.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libdoorkit.so.0 ] || { echo "the shared kit's soname is '$soname'"; exit 1; }
echo "installed kit: the shared kit is libdoorkit.so.0"

if c++ -std=c++17 -fsyntax-only "$scratch/hello/hello.cpp" $(pkg-config --cflags doorkit) \
    2>"$scratch/c++17.txt"; then
  echo "a door built as C++17 was not stopped"; exit 1
fi
grep -q "The door kit needs C++20 or later" "$scratch/c++17.txt" ||
  { echo "no clear message below C++20:"; cat "$scratch/c++17.txt"; exit 1; }
echo "installed kit: a door built as C++17 is told it needs C++20"

"$scratch/hello-cmake/first_test" >"$scratch/first_test.txt" ||
  { echo "the first unit test failed:"; cat "$scratch/first_test.txt"; exit 1; }
# shellcheck disable=SC2046,SC2086
c++ -std=c++20 $warnings -o "$scratch/first-test-pkg-config" "$scratch/hello/first_test.cpp" \
  $(pkg-config --cflags --libs doorkit-testing) -lgtest_main -lgtest -pthread
"$scratch/first-test-pkg-config" >"$scratch/first_test.txt" ||
  { echo "the first unit test (pkg-config) failed:"; cat "$scratch/first_test.txt"; exit 1; }
echo "installed kit: the first unit test, on doorkit::testing, builds and passes both ways"

# Each ending reached by accident fails its test, naming the ending; the
# tests after it run; on purpose (RunInChild, EXPECT_THROW) they pass. The
# line printed before a child is printed once.
if "$scratch/endings-cmake/endings_test" >"$scratch/endings.txt" 2>&1; then
  echo "a test run that reached the kit's endings passed:"; cat "$scratch/endings.txt"; exit 1
fi
for ending in "the inactivity limit" "the caller's time ran out" "a hang-up (SIGHUP)" \
    "the end of the caller's input" "the door's EndSession"; do
  grep -q "the kit ended the session: $ending" "$scratch/endings.txt" ||
    { echo "no failure naming $ending:"; cat "$scratch/endings.txt"; exit 1; }
done
grep -q "5 FAILED TESTS" "$scratch/endings.txt" || { echo "not five failures:"; cat "$scratch/endings.txt"; exit 1; }
for passed in OnPurpose.EveryEndingInAChild OnPurpose.CaughtInTheTest Afterwards.TheLastTestRuns; do
  grep -q "OK \] $passed" "$scratch/endings.txt" || { echo "$passed did not pass:"; cat "$scratch/endings.txt"; exit 1; }
done
[ "$(grep -c "printed once, before a child" "$scratch/endings.txt")" = 1 ] ||
  { echo "a line printed before RunInChild came twice"; cat "$scratch/endings.txt"; exit 1; }
echo "installed kit: a test that reaches an ending fails naming it, and the rest run"

# A door in a league: the guide's example, through pkg-config.
# shellcheck disable=SC2046,SC2086
c++ -std=c++20 $warnings -o "$scratch/league-pkg-config" "$source/docs/examples/league.cpp" \
  $(pkg-config --cflags --libs doorkit-league) ||
  { echo "the league's example does not build on the installed kit"; exit 1; }
echo "installed kit: a door in a league builds with doorkit-league"

"$scratch/prefix/bin/door_screen" --help >/dev/null
echo "installed kit: door_screen is installed beside dropgen"

cd "$scratch"
"$scratch/prefix/bin/dropgen" --alias jane --minutes 42 >/dev/null
for door in "$scratch/hello-cmake/hello" "$scratch/hello-pkg-config"; do
  out=$("$screen" --expect "colour?" --send "deep blue\r" \
    --expect "Press any key" --send "x" -- "$door" DOOR32.SYS)
  echo "$out" | grep -q "Hello, jane!" || { echo "$door: no greeting"; echo "$out"; exit 1; }
  echo "$out" | grep -q "You have 4[12] minutes left." || { echo "$door: no time"; echo "$out"; exit 1; }
  echo "$out" | grep -q "Deep Blue it is." || { echo "$door: no answer"; echo "$out"; exit 1; }
  echo "installed kit: $(basename "$door") builds and runs"
done
for door in "$scratch/game-cmake/game_door" "$scratch/game-pkg-config"; do
  out=$("$screen" --expect "Press any key" --send "x" -- "$door" DOOR32.SYS)
  echo "$out" | grep -q "Welcome back, jane." || { echo "$door: no welcome"; echo "$out"; exit 1; }
  echo "$out" | grep -q "Turns 3, gold 100, a saved game." || { echo "$door: no game"; echo "$out"; exit 1; }
  echo "installed kit: $(basename "$door"), its game a shared library, builds and runs"
done
for door in "$scratch/split-cmake/split_door" "$scratch/split-pkg-config" "$scratch/travelling/split"; do
  readelf -d "$door" | grep -q 'libdoorkit.so.0' || { echo "$door does not load the shared kit"; exit 1; }
  libraries=""
  [ "$door" = "$scratch/split-pkg-config" ] && libraries="$scratch/prefix/lib"
  out=$(LD_LIBRARY_PATH="$libraries" "$screen" --expect "Press any key" --send "x" -- "$door" DOOR32.SYS)
  echo "$out" | grep -q "The game greets jane." || { echo "$door: two kits?"; echo "$out"; exit 1; }
  echo "installed kit: $(basename "$door"), program and game on the shared kit, share one session"
done
