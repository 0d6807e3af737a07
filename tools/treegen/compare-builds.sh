#!/usr/bin/env bash
# Grows the same trees and writes the same world with the tools of two builds (say the GCC and the
# Clang release build, or release and debug) and compares, byte for byte, what they print and
# write: treegen's counts, checksums, node and frame listings and sway poses, its OBJ (with the
# .mtl) and glTF files, with and without leaves, and worldgen's world file, model and textures. Any
# difference means the builds do not make the same trees or the same world.
#
#   tools/treegen/compare-builds.sh build/ci-gcc build/ci-clang [SEED_COUNT [PRESET_SEEDS]]
#
# SEED_COUNT (default 200) trees with the default parameters, PRESET_SEEDS (default 40) trees of
# each of the default world's presets with their files and sway, a large two-trunk tree, a tree
# with odd parameters and two hierarchies with their sway poses; and a tenth of PRESET_SEEDS (at
# least one) leafy trees of each preset, a quarter of them in crossed cards. JOBS (default: the core
# count) trees grow at once.
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 BUILD_A BUILD_B [SEED_COUNT [PRESET_SEEDS]]" >&2
    exit 2
fi
first=$(realpath -- "$1/tools/treegen/treegen" 2>/dev/null || echo "$1/tools/treegen/treegen")
second=$(realpath -- "$2/tools/treegen/treegen" 2>/dev/null || echo "$2/tools/treegen/treegen")
count="${3:-200}"
presetSeeds="${4:-40}"
jobs="${JOBS:-$(nproc)}"
for tool in "$first" "$second"; do
    [[ -x "$tool" ]] || { echo "$0: no treegen at $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# About 200 000 nodes: as large as a tree gets while staying well inside the growth budget,
# which refuses the same tree grown four levels deeper.
cat >"$work/large.txt" <<'EOF'
maxDepth = 36
maxSplitDepth = 34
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
# Leaves in crossed cards, dense and varied, with the bark's own seed for their stream.
cat >"$work/crossed.txt" <<'EOF'
leaves = 1
shape = 1
leavesPerEnd = 24
leavesPerSegment = 9
startDepth = 0.2
sizeVariance = 0.9
tintVariance = 0.6
seedOffset = 0
EOF

# One case: both treegens run in folders of their own with the same arguments, so that files
# written under the same relative names (and the .mtl the OBJ names) can be compared as they are.
compare_case() {
    local dir="$1" side tool status
    shift
    for side in a b; do
        tool="$first"
        [[ "$side" == a ]] || tool="$second"
        mkdir -p "$dir/$side"
        status=0
        (cd "$dir/$side" && "$tool" "$@" >stdout 2>stderr) || status=$?
        if [[ "$status" -ne 0 ]]; then
            echo "failed ($tool, status $status): $*"
            return
        fi
    done
    if diff -r -q "$dir/a" "$dir/b" >/dev/null; then
        rm -rf "$dir"
    else
        echo "differs: $*"
    fi
}
export first second
export -f compare_case

cases="$work/cases"
: >"$cases"
add_case() {
    echo "$work/case$(wc -l <"$cases") $*" >>"$cases"
}
for ((seed = 1; seed <= count; seed++)); do
    add_case --seed "$seed" --nodes
done
add_case --seed 5 --params "$work/large.txt" --nodes
add_case --seed 77 --params "$work/odd.txt" --nodes
# The frame hierarchy and the sway: local matrices, and combined matrices at a time between keys.
add_case --seed 3 --frames --sway 1 0 0.5 15 --pose 4.25 --nodes
add_case --seed 77 --params "$work/odd.txt" --frames --sway -0.3 0 1 25 --pose 7.5 --nodes
# Every preset of the default world, with the files a user exports: the geometry as OBJ and the
# built hierarchy with its sway as glTF.
presets=$("$first" --help | sed -n '/^Presets (--preset)/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[[ -n "$presets" ]] || { echo "$0: $first --help lists no presets" >&2; exit 2; }
for preset in $presets; do
    for ((seed = 1; seed <= presetSeeds; seed++)); do
        add_case --preset "$preset" --seed "$seed" --nodes --obj tree.obj --sway 1 0 0.5 15 --gltf tree.glb
    done
done
# The same with leaves: their cards in the OBJ and glTF files, their count among the counts.
leafySeeds=$((presetSeeds / 10 > 0 ? presetSeeds / 10 : 1))
for preset in $presets; do
    for ((seed = 1; seed <= leafySeeds; seed++)); do
        leaves=(--leaves)
        ((seed % 4 != 0)) || leaves=(--params "$work/crossed.txt")
        add_case --preset "$preset" --seed "$seed" "${leaves[@]}" --obj tree.obj --sway 1 0 0.5 15 --gltf tree.glb
    done
done

total=$(wc -l <"$cases")
xargs -P "$jobs" -L 1 bash -c 'compare_case "$@"' _ <"$cases" >"$work/report"
failures=$(wc -l <"$work/report")
cat "$work/report"

# worldgen writes the default world, its model and its textures into a folder.
worldFailures=0
for side in a b; do
    build="$1"
    [[ "$side" == a ]] || build="$2"
    mkdir -p "$work/world-$side"
    if ! "$build/tools/worldgen/worldgen" "$work/world-$side" >/dev/null; then
        echo "worldgen of $build failed"
        worldFailures=1
    fi
done
if [[ "$worldFailures" -eq 0 ]] && ! diff -r "$work/world-a" "$work/world-b"; then
    worldFailures=1
fi

if [[ "$failures" -ne 0 || "$worldFailures" -ne 0 ]]; then
    echo "$failures of $total trees differ; the worlds $([[ "$worldFailures" -eq 0 ]] && echo agree || echo differ)"
    exit 1
fi
echo "all $total trees identical, and the worlds ($(ls "$work/world-a" | wc -l) files)"
