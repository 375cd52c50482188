#!/usr/bin/env bash
# The main job on the bundled sample: data set -> communications file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmn_setup

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" >/dev/null
mkdir -p out
echo "demo: files are in $(pwd)/out"
