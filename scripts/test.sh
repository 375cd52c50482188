#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [PRESET] [-j JOBS]
# (PRESET: default, ci, asan or tsan; JOBS: build jobs and tests at once,
# every core unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmn_parse_jobs "$@"
set -- "${cmn_args[@]}"
cmn_setup build clients
cmn_setup_npm_clients
cmn_setup_rioja

preset=${1:-default}
jobs=$cmn_jobs
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
status=0
ctest --preset "$preset" -j "$jobs" || status=$?
# ctest names the tests it skipped, not why: each one's reason, from its log.
build_dir=build
[ "$preset" = default ] || build_dir="build-$preset"
awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
     reason { print "skipped " name ": " $0; reason = 0 }
     /: Skipped$/ { reason = 1 }' "$build_dir/Testing/Temporary/LastTest.log"
exit "$status"
