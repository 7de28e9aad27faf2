#!/bin/sh
# Instruction counts of the kit's hot paths (valgrind's callgrind, user space
# only): the same for the same binary and inputs whatever else the machine
# does, so two builds of the kit compare by them where timings are noise.
#
#   bench/instruction_counts.sh BUILD_DIR
#
# BUILD_DIR is a build with the benchmarks (make bench makes build-bench).
set -eu
case "${1:-}" in
  --help|"")
    echo "usage: bench/instruction_counts.sh BUILD_DIR"
    echo
    echo "Counts the instructions (callgrind) of DisplayFile showing 1 MiB to /dev/null"
    echo "in the default mode and in efficient mode (and there with the screen kept),"
    echo "and of the sample door from its start to its end at the end of its input."
    [ -n "${1:-}" ] && exit 0 || exit 2 ;;
esac
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$build/dropgen" --output DOOR32.SYS >/dev/null
printf 'art/\n' > zandrel.cfg
# 1 MiB of colour art lines.
awk 'BEGIN { line = "\033[1;33m\033[44mA line \033[0;31mof text art\033[5;10H\033[K with moves\r\n";
             while (n < 1048576) { printf "%s", line; n += length(line) } }' > art.ans
count() {
  valgrind --tool=callgrind --callgrind-out-file="$scratch/out" "$@" >/dev/null 2>"$scratch/log" </dev/null || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$scratch/log"
}
echo "DisplayFile of 1 MiB to /dev/null, default mode: $(DOORKIT_EFFICIENT=0 count "$build/bench/measured_door" display DOOR32.SYS art.ans)"
echo "DisplayFile of 1 MiB to /dev/null, efficient mode: $(DOORKIT_EFFICIENT=1 count "$build/bench/measured_door" display DOOR32.SYS art.ans)"
echo "DisplayFile of 1 MiB to /dev/null with the screen kept, efficient mode: $(DOORKIT_EFFICIENT=1 count "$build/bench/measured_door" kept DOOR32.SYS art.ans)"
echo "the sample door from start to its end at end of input: $(count "$build/vornel1" DOOR32.SYS)"
