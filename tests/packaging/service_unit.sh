#!/usr/bin/env bash
# Checks the example service unit with systemd's own tools: its syntax with `systemd-analyze
# verify` (the unit pointed at the built application folder, so that its command and paths
# exist), its exposure rating with `systemd-analyze security`, that it never restarts the program
# for the exit code of an unreadable configuration, and that it writes no core dump. Exit 77
# (skipped) where systemd's tools are not installed.
# Usage: service_unit.sh <source folder> <application folder>
set -euo pipefail
SRC=$1
APP=$2
UNIT=$SRC/packaging/k52907.service
# Well below the 8.4 of the first unit; raise it only with a reason written down in the unit.
MAX_EXPOSURE=30 # tenths: 3.0

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! command -v systemd-analyze > /dev/null; then
    echo "systemd-analyze is not installed: skipped"
    exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sed "s|/opt/k52907|$APP|g" "$UNIT" > "$tmp/k52907.service"

# Findings about other units of the host are not ours; any line about this one is.
status=0
out=$(systemd-analyze verify "$tmp/k52907.service" 2>&1) || status=$?
ours=$(grep -F "k52907.service" <<< "$out" || true)
[ "$status" -eq 0 ] && [ -z "$ours" ] || fail "systemd-analyze verify (exit $status):"$'\n'"$out"
echo "verify: clean"

out=$(systemd-analyze security --offline=yes --threshold=$MAX_EXPOSURE "$tmp/k52907.service" 2>&1) ||
    fail "exposure above $MAX_EXPOSURE tenths:"$'\n'"$out"
grep -F "Overall exposure level" <<< "$out"

code=$(sed -n 's/.*ExitConfigurationUnreadable = \([0-9][0-9]*\);.*/\1/p' "$SRC/src/core/ProgramEntryPoint.h")
[ -n "$code" ] || fail "no ExitConfigurationUnreadable in ProgramEntryPoint.h"
grep -qx "Restart=on-failure" "$UNIT" || fail "the unit no longer restarts after a crash"
grep -Eq "^RestartPreventExitStatus=(.* )?$code( .*)?$" "$UNIT" ||
    fail "the unit restarts the program when its configuration cannot be read (exit code $code)"
echo "restart: on failure, not for exit code $code"
# The service holds the decrypted database password: a crash must not leave it in a core file.
grep -qx "LimitCORE=0" "$UNIT" || fail "the unit lets the service write core dumps"
echo "core dumps: off"
