#!/usr/bin/env bash
# The checks of .clang-tidy over every C++ file of the tree that a build
# compiles (its tests too), through that build's compile database, in
# parallel. Fails on any finding. Usage:
#
#   bash scripts/lint.sh [-j JOBS] [BUILD_DIR]   (default: build-ci, the ci preset's)
#
# A build folder without a compile database is configured with the ci preset.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/setup.sh
cmn_parse_jobs "$@"
set -- "${cmn_args[@]}"
cmn_setup build lint

build=${1:-build-ci}
if ! [ -f "$build/compile_commands.json" ]; then
  if [ "$build" != build-ci ]; then
    echo "lint: $build has no compile_commands.json; configure it with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
    exit 2
  fi
  cmake --preset ci >/dev/null
fi

# The tree's own files only: what a build generates (the glyph table) is not
# written by hand.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if run-clang-tidy -p "$build" -j "$cmn_jobs" -quiet "^$root/(?!build)" >"$log" 2>&1 &&
   ! grep -q -e ': warning:' -e ': error:' "$log"; then
  echo "lint: no findings"
else
  grep -v -e '^clang-tidy' -e 'warnings generated' -e '^Suppressed' -e '^Use -header-filter' "$log" >&2 || true
  echo "lint: findings above (.clang-tidy says which checks and why)" >&2
  exit 1
fi
