#!/bin/sh
# Grows the same trees with the treegen of two builds (say release and debug) and compares what
# they print: counts, the skeleton checksum, the checksum of every staged vertex and index byte,
# the node listing, and for some trees the frames and a sway pose. Any difference means the builds
# do not grow the same trees.
#
#   tools/treegen/compare-builds.sh build/release build/debug [seeds]
#
# seeds defaults to 1..200 with the default parameters; a large two-trunk tree, a tree with odd
# parameters and two hierarchies with their sway poses are always added.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_A BUILD_B [SEED_COUNT]" >&2
    exit 2
fi
first="$1/tools/treegen/treegen"
second="$2/tools/treegen/treegen"
count="${3:-200}"
for tool in "$first" "$second"; do
    [ -x "$tool" ] || { echo "$0: no treegen at $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/large.txt" <<'EOF'
maxDepth = 40
maxSplitDepth = 38
splitMinRadius = 0
split2Chance = 50
split3Chance = 18
split4Chance = 8
splitEndChance = 1
trunkCount = 2
EOF
cat >"$work/odd.txt" <<'EOF'
trunkCount = 3
ringVertices = 5
parentDirWeight = 0.7
tropismWeight = 1.3
tropismDirection = 0.3 -1 0.2
growDirection = 0.1 2 -0.3
baseSize = 2 1.5 4
uScale = 3
vScale = 0.25
EOF

failures=0
compare() {
    "$first" "$@" --nodes >"$work/a"
    "$second" "$@" --nodes >"$work/b"
    if ! cmp -s "$work/a" "$work/b"; then
        echo "differs: $*"
        failures=$((failures + 1))
    fi
}

seed=1
while [ "$seed" -le "$count" ]; do
    compare --seed "$seed"
    seed=$((seed + 1))
done
compare --seed 5 --params "$work/large.txt"
compare --seed 77 --params "$work/odd.txt"
# The frame hierarchy and the sway: local matrices, and combined matrices at a time between keys.
compare --seed 3 --frames --sway 1 0 0.5 15 --pose 4.25
compare --seed 77 --params "$work/odd.txt" --frames --sway -0.3 0 1 25 --pose 7.5

if [ "$failures" -ne 0 ]; then
    echo "$failures of $((count + 4)) trees differ"
    exit 1
fi
echo "all $((count + 4)) trees identical"
