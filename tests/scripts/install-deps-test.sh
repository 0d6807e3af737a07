#!/usr/bin/env bash
# scripts/install-deps.sh against stand-in package tools: a held package lock is waited for and
# the installation then goes on; a lock that stays held ends the script after its timeout with a
# message; any other failure ends it at once.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Stand-ins: every package reads as missing; sudo runs its command; apt-get answers from a script
# of results, one line per call ("lock", "fail" or "ok"; the last line repeats).
mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$APT_LOG"
calls=$(wc -l <"$APT_LOG")
answer=$(sed -n "${calls}p" "$APT_ANSWERS")
[ -n "$answer" ] || answer=$(tail -n 1 "$APT_ANSWERS")
case $answer in
lock) echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)" >&2; exit 100 ;;
fail) echo "E: Unable to locate package nosuch" >&2; exit 100 ;;
*) echo "apt-get $1 done"; exit 0 ;;
esac
STUB
chmod +x "$work/bin/"*

# run <name> <expected exit status: 0 or nonzero> <apt-get calls expected, "" for any> <text the output
# must hold> <answers...>
run() {
  local name=$1 expected=$2 calls=$3 text=$4
  shift 4
  printf '%s\n' "$@" >"$work/answers"
  : >"$work/log"
  local output status=0
  output=$(PATH="$work/bin:$PATH" APT_LOG="$work/log" APT_ANSWERS="$work/answers" \
           INSTALL_DEPS_LOCK_TIMEOUT=2 INSTALL_DEPS_LOCK_POLL=0.2 "$script" 2>&1) || status=$?
  local made
  made=$(wc -l <"$work/log")
  if { [[ $expected == 0 ]] && [[ $status -ne 0 ]]; } || { [[ $expected != 0 ]] && [[ $status -eq 0 ]]; } ||
     { [[ -n $calls ]] && [[ $made -ne $calls ]]; } || [[ "$output" != *"$text"* ]]; then
    echo "FAIL $name: exit $status, $made apt-get calls (expected $calls), output:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run "lock held during the update, then free" 0 4 "waiting up to 2 s" lock lock ok ok
run "lock held during the installation, then free" 0 3 "apt-get install done" ok lock ok
run "lock never freed" nonzero "" "still holds the package lock after 2 s" lock
run "a failure that is not the lock" nonzero 1 "Unable to locate package" fail
exit $((failures > 0))
