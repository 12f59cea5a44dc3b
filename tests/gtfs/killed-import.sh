#!/bin/sh
# The large run of the killed-import test: kill -9 at random moments of a --force import of
# PATTERNS patterns (default 20,000), TRIES times (default 30); each time the output folder must
# hold exactly the old set or the new one, and the next import must succeed.
# Usage: tests/gtfs/killed-import.sh [BUILD-DIR] [PATTERNS] [TRIES]
set -u
build=${1:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The test program runs every class of its folder; only this one knows the function.
KZ_KILL_PATTERNS=${2:-20000} KZ_KILL_TRIES=${3:-30} QTEST_FUNCTION_TIMEOUT=${QTEST_FUNCTION_TIMEOUT:-86400000} \
    "$build/tests/gtfs/tst_gtfs" killedForceImportLeavesOneSet >"$log" 2>&1
grep -E '^(QINFO|FAIL|PASS|   Loc).*ImportSwapTest|^   Loc' "$log"
grep -q '^PASS   : ImportSwapTest::killedForceImportLeavesOneSet' "$log"
