#!/usr/bin/env bash
# Checks that scripts/demo.sh builds only the programs the demo runs: the targets it names are
# the service, the helper and the generator, and none of them is built from a test program or
# test library (the target graph of a fresh tree).
# Usage: demo_build.sh <source folder>
set -euo pipefail
SRC=$1

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

targets=$(sed -n 's/.*--build .* --target \(.*\)$/\1/p' "$SRC/scripts/demo.sh")
[ "$targets" = "K52907 K52907_Helper k52907_gen" ] || fail "demo.sh builds '$targets'"

TREE=$(mktemp -d)
trap 'rm -rf "$TREE"' EXIT
# The target graph of a fresh tree: each named target and everything it is built from.
cmake -S "$SRC" -B "$TREE" -DCMAKE_BUILD_TYPE=RelWithDebInfo --graphviz="$TREE/graph/deps.dot" \
    > "$TREE/configure.log" 2>&1 || fail "configure failed: $(tail -n 20 "$TREE/configure.log")"
for t in $targets; do
    graph=$TREE/graph/deps.dot.$t
    [ -s "$graph" ] || fail "no target $t in the tree"
    if grep -E 'label = "(test_|e2e_|integration_|fuzz_|bench_|GTest)' "$graph"; then
        fail "building $t builds a test program or test library"
    fi
done
echo "demo.sh builds $targets and no test program"
