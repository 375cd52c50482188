#!/usr/bin/env bash
# The page: the programs compiled to WebAssembly, with their HTML and
# JavaScript, in out/web (index.html and its few files), to open from disk or
# to put on any static server.
#
#   bash scripts/web.sh              build the page
#   bash scripts/web.sh test         build it, then run the browser tests, which
#                                    compare it with the native programs
#   bash scripts/web.sh screenshot   build it, and draw the sample and a table in it,
#                                    light and dark: docs/web-page.png, -dark.png
#
# As root it installs what is missing (Debian's emscripten and chromium, the
# npm packages of web/package-lock.json); otherwise it says what to install.
# -j JOBS, anywhere on the line, sets the build jobs (every core unless given).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmn_parse_jobs "$@"
set -- "${cmn_args[@]}"

what=${1:-build}
case $what in
  build) cmn_setup web ;;
  test | screenshot) cmn_setup build bench web ;;
  *) echo "usage: bash scripts/web.sh [build|test|screenshot] [-j JOBS]" >&2; exit 2 ;;
esac
if ! command -v npm >/dev/null 2>&1; then
  cmn_packages_npm=(npm)
  cmn_setup npm
fi

jobs=$cmn_jobs
# emscripten's tools run on node and need Debian's node modules, which a
# node installed from elsewhere does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The npm packages as the lock file has them; their install scripts are not
# run, as none of them needs one.
if ! cmp -s web/package-lock.json web/node_modules/.cmn-installed-lock 2>/dev/null; then
  (cd web && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
  cp web/package-lock.json web/node_modules/.cmn-installed-lock
fi

cmake --preset web >/dev/null
cmn_build_showing_progress "building the page in build-web/" --preset web -j "$jobs"
rm -rf out/web
mkdir -p out
cp -r build-web/page out/web

if [ "$what" != build ]; then
  # The native programs to compare with, and bench/'s input maker, built as
  # bench/ builds them.
  native=$(pwd)/build-bench
  if ! [ -f "$native/CMakeCache.txt" ]; then
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMN_BENCH=ON >/dev/null
  fi
  cmake --build "$native" -j "$jobs" --target cmnmake cmnplot cmnview cmndata make_bench_input >/dev/null
  export CMN_NATIVE_BIN=$native/bin CMN_BENCH_TOOLS=$native/bench CMN_PAGE_DIR=$(pwd)/out/web
fi

case $what in
  build) echo "the page: $(pwd)/out/web/index.html" ;;
  test) node --test --test-timeout=180000 web/test/*.test.mjs ;;
  screenshot) node web/screenshot.mjs "$(pwd)/docs/web-page.png" ;;
esac
