#!/bin/sh
# Runs the README's tool examples as written: every indented command of its
# "Tools" section that starts with build/ or tools/. They run in a scratch
# directory laid out like the source tree (build, sample, tools), so that
# the files they write stay out of it.
#   check-tool-examples.sh SOURCE_DIR BUILD_DIR
. "$(dirname "$0")/../support/scratch.sh"
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
ln -s "$build" "$scratch/build"
ln -s "$source/tools" "$scratch/tools"
cp -r "$source/sample" "$scratch/sample"

sed -n '/^## Tools$/,/^## /p' "$source/README.md" | grep -E '^    (build|tools)/' |
  sed 's/^    //' > "$scratch/examples"
[ -s "$scratch/examples" ] || { echo "no tool examples found in the README"; exit 1; }
count=0
while IFS= read -r command; do
  (cd "$scratch" && sh -c "$command" >"$scratch/output" 2>&1) ||
    { echo "failed: $command"; cat "$scratch/output"; exit 1; }
  printf "ran: %s\n" "$command"
  count=$((count + 1))
done < "$scratch/examples"
echo "the README's $count tool examples run as written"
