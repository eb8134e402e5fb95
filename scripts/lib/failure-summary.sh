#!/usr/bin/env bash
# Repeats, at the very end of a test run, where each failed test failed: its name and the first
# lines of its first failed check, taken from ctest's log. A run's last lines are often all that is
# kept of it, and the checks' own output (a log dump) may be thousands of lines further up.
# Usage: failure-summary.sh BUILD_DIR [LINES]
set -euo pipefail
build=$1
lines=${2:-8}
log="$build/Testing/Temporary/LastTest.log"
failed="$build/Testing/Temporary/LastTestsFailed.log"
[ -f "$log" ] && [ -f "$failed" ] || exit 0
echo "Where the failed tests failed ($build):"
# LastTestsFailed.log lists "number:name"; names may hold colons of their own.
cut -d: -f2- "$failed" | while IFS= read -r name; do
    awk -v header="Testing: $name" -v lines="$lines" '
        # A test'"'"'s output stands between its "<n>/<m> Testing: <name>" header and "<end of output>".
        substr($0, length($0) - length(header) + 1) == header {
            inside = 1; print "== " substr(header, 10); next
        }
        # Without a failed check (a crash, a time-out), its last lines tell most.
        inside && /^<end of output>$/ {
            if (!shown) {
                print "   (no failed check; its last lines:)"
                for (i = (n > 6 ? n - 6 : 0); i < n; ++i) print "   " substr(last[i % 6], 1, 240)
            }
            exit
        }
        inside && left > 0 { print "   " substr($0, 1, 240); if (--left == 0) exit; next }
        inside && !shown && /: Failure$/ { print "   " substr($0, 1, 240); shown = 1; left = lines; next }
        inside { last[n++ % 6] = $0 }
    ' "$log"
done
