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
ctest --preset "$preset" -j "$jobs"
