#!/bin/sh
# Builds every C++ example of the guides and the README as written, with the
# compiler and flags of this build, against the kit built here:
#   - a block with a main and #include lines of its own is a whole program:
#     compiled, linked, and run (without a drop file it must end at once,
#     telling its usage or giving up, with status 0 or 1);
#   - a block of GoogleTest tests is linked with doorkit::testing and run:
#     its tests must pass;
#   - any other block is a piece of a door (functions, declarations): it is
#     compiled after the includes every door has (doorkit.h, the standard
#     headers it uses) and `using namespace doorkit;`.
#   check-guide-code.sh SOURCE_DIR CXX KIT_LIBRARY TESTING_LIBRARY LEAGUE_LIBRARY [FLAG...]
. "$(dirname "$0")/../support/scratch.sh"
source=$(cd "$1" && pwd)
cxx=$2
kit=$3
testing=$4
league=$5
shift 5
flags="-std=c++20 -Wall -Wextra -Wpedantic -Werror -I$source/include $*"

cat > "$scratch/prelude.h" <<'PRELUDE'
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <doorkit/doorkit.h>

using namespace doorkit;
PRELUDE

count=0
for guide in "$source/README.md" "$source"/docs/*.md; do
  name=$(basename "$guide" .md)
  # Each ```cpp block to a file of its own, named by the line it starts on.
  awk -v dir="$scratch" -v name="$name" '
    /^```cpp$/ { file = dir "/" name "-" NR ".cpp"; next }
    /^```/ && file != "" { close(file); file = ""; next }
    file != "" { print > file }' "$guide"
done
for block in "$scratch"/*-*.cpp; do
  [ -e "$block" ] || continue
  where=$(basename "$block" .cpp | sed 's/-\([0-9]*\)$/.md, the block at line \1/')
  program="${block%.cpp}"
  if grep -q '^#include <gtest/gtest.h>' "$block"; then
    $cxx $flags "$block" -o "$program" "$testing" "$kit" -lgtest -lgtest_main -pthread ||
      { echo "does not build: $where"; exit 1; }
    "$program" >"$scratch/output" 2>&1 || { echo "its tests fail: $where"; cat "$scratch/output"; exit 1; }
    echo "built and passed: $where"
  elif grep -q '^#include' "$block" && grep -q 'int main(' "$block"; then
    # A door that reads its settings with libinih links it too.
    libraries=""
    grep -q '^#include <INIReader.h>' "$block" && libraries=$(pkg-config --libs INIReader)
    # A door in a league links the league's library, and libsodium with it.
    grep -q '^#include <doorkit/league.h>' "$block" && libraries="$league $(pkg-config --libs libsodium)"
    # shellcheck disable=SC2086
    $cxx $flags "$block" -o "$program" $libraries "$kit" || { echo "does not build: $where"; exit 1; }
    status=0
    timeout 10 "$program" </dev/null >"$scratch/output" 2>&1 || status=$?
    [ "$status" -le 1 ] || { echo "did not end by itself ($status): $where"; cat "$scratch/output"; exit 1; }
    echo "built and ran: $where"
  else
    $cxx $flags -include "$scratch/prelude.h" -c "$block" -o "$program.o" ||
      { echo "does not build: $where"; exit 1; }
    echo "built: $where"
  fi
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "no C++ examples found"; exit 1; }
echo "the guides' $count C++ examples build as written"
