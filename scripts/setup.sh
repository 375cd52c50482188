#!/usr/bin/env bash
# Installs what a job needs on Debian, or, when not run as root, prints the one
# command that would. Sourced by the other scripts, each asking for its own
# groups:
#   build  compiler, CMake, GoogleTest, cmnview's libraries and fonts (and, for
#          its tests, the fonts' reader, an SVG rasteriser and the readers of
#          PDF that check the diagram's), zlib for that PDF, cmndata's float
#          formatter, fast_float for the check of the page's float text, and
#          pandas for cmndata's tests (demo.sh, test.sh)
#   clients  R and the Debian R packages whose ecological tables cmndata's
#          client tests recreate, and what rioja (built from its source by
#          cmn_setup_rioja, for the comparison of cmndata zones) needs,
#          about 60 MB (test.sh)
#   fuzz   clang and its fuzzer and sanitizer runtime (fuzz/run.sh)
#   lint   clang-format and clang-tidy (format.sh, lint.sh)
#   bench  Google Benchmark, and the peers bench/interchange times: R's
#          data.table, and Node.js with npm for polars (bench/)
#   web    the page's toolchain and browser: emscripten, the header-only
#          float libraries it compiles in, chromium for its tests (web.sh)
# and cmn_setup_npm_clients installs the npm packages of the client tests,
# cmn_setup_npm_bench those of the bench's peers.
set -euo pipefail

cmn_packages_build=(cmake g++ make pkg-config libgtest-dev libgmock-dev
                    libcairo2-dev libpng-dev hershey-fonts-data libhersheyfont-dev librsvg2-bin
                    libdragonbox-dev libfast-float-dev nlohmann-json3-dev python3-pandas fonts-dejavu-core
                    zlib1g-dev qpdf poppler-utils)
cmn_packages_clients=(r-base-core r-cran-ade4 r-cran-vegan r-cran-mgcv r-cran-readr)
cmn_packages_fuzz=(clang libclang-rt-dev)
cmn_packages_bench=(libbenchmark-dev r-base-core r-cran-data.table nodejs)
cmn_packages_lint=(clang-format clang-tidy)
cmn_packages_web=(cmake make emscripten libfast-float-dev libdragonbox-dev nlohmann-json3-dev hershey-fonts-data chromium)

# The packages of the named groups that are not installed, one a line.
cmn_missing_packages() {
  local group p
  for group in "$@"; do
    local -n list="cmn_packages_$group"
    for p in "${list[@]}"; do
      dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || printf '%s\n' "$p"
    done
  done
}

# cmn_setup [GROUP...]  (default: build)
cmn_setup() {
  local groups=("$@")
  [ ${#groups[@]} -eq 0 ] && groups=(build)
  local all=() group
  for group in "${groups[@]}"; do
    local -n list="cmn_packages_$group"
    all+=("${list[@]}")
  done
  command -v dpkg-query >/dev/null 2>&1 || { echo "setup: not a Debian system; install: ${all[*]}" >&2; return 0; }
  local missing
  missing=$(cmn_missing_packages "${groups[@]}" | tr '\n' ' ')
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
  else
    echo "setup: missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
}

# The npm packages of cmndata's client tests (the Table Schema reader), as
# their lock file has them, checked against its hashes; none needs its install
# scripts run. Without npm the test that needs them says so and is skipped.
cmn_setup_npm_clients() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/interchange/test/clients"
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: no npm; install Node.js 20 and npm for the Table Schema client test" >&2
    return 0
  fi
  cmp -s "$dir/package-lock.json" "$dir/node_modules/.cmn-installed-lock" 2>/dev/null && return 0
  echo "setup: installing the npm packages of $dir"
  (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
  cp "$dir/package-lock.json" "$dir/node_modules/.cmn-installed-lock"
}

# The bench's peers (polars, as npm has it), from their lock file; Debian's
# npm where no npm is installed at all (an npm of its own may be).
cmn_setup_npm_bench() {
  local dir
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/bench/peers"
  if ! command -v npm >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "setup: no npm. Install it with: sudo apt-get install -y npm" >&2
      return 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >/dev/null
  fi
  cmp -s "$dir/package-lock.json" "$dir/node_modules/.cmn-installed-lock" 2>/dev/null && return 0
  echo "setup: installing the npm packages of $dir"
  # npm ci refuses a lock whose optional packages for other platforms (the
  # engine's builds) it did not fetch; install takes the same pinned versions.
  (cd "$dir" && npm install --no-audit --no-fund --ignore-scripts >/dev/null 2>&1)
  cp "$dir/package-lock.json" "$dir/node_modules/.cmn-installed-lock"
}

# R's rioja, the reference of cmndata zones' test: no Debian package has it,
# so it is built from its source with Debian's R and the clients' packages.
# Without it the test says so and is skipped.
cmn_setup_rioja() {
  command -v Rscript >/dev/null 2>&1 || return 0
  Rscript -e 'quit(status = !requireNamespace("rioja", quietly = TRUE))' 2>/dev/null && return 0
  local install='install.packages("rioja", repos = "https://cloud.r-project.org")'
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing the R package rioja from its source"
    Rscript -e "$install" >/dev/null 2>&1 || echo "setup: rioja could not be installed" >&2
  else
    echo "setup: the R package rioja is missing. Install it with:" >&2
    echo "  sudo Rscript -e '$install'" >&2
  fi
}

# cmn_parse_jobs ARG...: a script's -j N (or -jN), anywhere among its
# arguments, into cmn_jobs (every core when it is not given); the other
# arguments, in their order, into cmn_args.
cmn_parse_jobs() {
  cmn_jobs=$(nproc 2>/dev/null || echo 2)
  cmn_args=()
  while [ $# -gt 0 ]; do
    case $1 in
      -j) cmn_jobs=${2-}; shift $(( $# > 1 ? 2 : 1 )) ;;
      -j*) cmn_jobs=${1#-j}; shift ;;
      *) cmn_args+=("$1"); shift ;;
    esac
  done
  case $cmn_jobs in
    '' | *[!0-9]* | 0) echo "$(basename "$0"): -j takes a number of build jobs, not '$cmn_jobs'" >&2; exit 2 ;;
  esac
}

# cmn_build_showing_progress WHAT CMAKE-BUILD-ARG...: a build that says how
# far it has got and no more: one line counting up on a terminal, a line at
# each tenth otherwise. A failed build shows all it printed.
cmn_build_showing_progress() {
  local what=$1 log status=0
  shift
  log=$(mktemp)
  local tty=0
  [ -t 2 ] && tty=1
  cmake --build "$@" 2>&1 | tee "$log" | awk -v what="$what" -v tty="$tty" '
    function show(p) {
      if (tty && p != last) printf "\r%s: %3d%%", what, p > "/dev/stderr"
      else if (!tty && int(p / 10) > tenth) printf "%s: %d%%\n", what, p > "/dev/stderr"
      tenth = int(p / 10)
      last = p
      shown = 1
    }
    BEGIN { tenth = -1; last = -1 }
    match($0, /^\[ *[0-9]+%\]/) { show(substr($0, 2, RLENGTH - 3) + 0) }
    match($0, /^\[[0-9]+\/[0-9]+\]/) { split(substr($0, 2, RLENGTH - 2), n, "/"); show(int(100 * n[1] / n[2])) }
    END { if (tty && shown) printf "\n" > "/dev/stderr" }' || status=$?
  [ "$status" -ne 0 ] && cat "$log" >&2
  rm -f "$log"
  return "$status"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then cmn_setup "$@"; fi
