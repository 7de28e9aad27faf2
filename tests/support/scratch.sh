# Sourced by the check scripts: they stop at the first failure, and work in
# a scratch directory of their own ($scratch) that goes when they end.
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
