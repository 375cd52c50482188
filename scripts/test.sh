#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [PRESET]  (default, ci or asan)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmn_setup build clients
cmn_setup_npm_clients

preset=${1:-default}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
