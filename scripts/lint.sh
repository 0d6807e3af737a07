#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source of src/ and tools/, in
# parallel, on the compile commands of a configured Clang build (make lint configures one).
#
#   scripts/lint.sh BUILD_DIR [JOBS] [FILE_REGEX]
#
# FILE_REGEX narrows the run to the sources whose path from the top folder starts with a match,
# say 'src/scene/' or 'tools/treegen/main'. Prints the findings
# only and exits non-zero if there are any.
set -euo pipefail

if [[ $# -lt 1 || ! -f "$1/compile_commands.json" ]]; then
    echo "usage: $0 BUILD_DIR [JOBS] [FILE_REGEX] (BUILD_DIR with a compile_commands.json)" >&2
    exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$1"
jobs="${2:-$(nproc)}"
files="^$root/(?=src/|tools/)${3:-}"

for tool in run-clang-tidy-14 clang-tidy-14; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
checked=$(python3 -c "import json,re,sys; print(sum(1 for c in json.load(open(sys.argv[1])) if re.search(sys.argv[2], c['file'])))" \
    "$build/compile_commands.json" "$files")
if [[ "$checked" -eq 0 ]]; then
    echo "$0: no source of src/ or tools/ in $build/compile_commands.json matches ${3:-}" >&2
    exit 2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p "$build" -j "$jobs" -quiet "$files" >"$log" 2>&1 || status=$?
# run-clang-tidy echoes each command and clang reports the count of warnings it hid (those of
# system headers): only the findings, with their source lines, are worth reading.
sed -e 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -v -E '^(clang-tidy-14 |[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|Error while processing |Suppressed [0-9]+ warnings)' || true
findings=$(sed -e 's/\x1b\[[0-9;]*m//g' "$log" | grep -c -E '^/.*: (warning|error): ' || true)
if [[ "$status" -ne 0 || "$findings" -ne 0 ]]; then
    echo "lint: $findings findings in $checked sources (see above)"
    exit 1
fi
echo "lint: $checked sources clean"
