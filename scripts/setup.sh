#!/usr/bin/env bash
# Installs what a job needs on Debian, or, when not run as root, prints the one
# command that would. Sourced by the other scripts, each asking for its own
# groups:
#   build  compiler, CMake, GoogleTest, cmnview's libraries and fonts (and, for
#          its tests, the fonts' reader and an SVG rasteriser), cmndata's float
#          formatter and pandas for its tests (demo.sh, test.sh)
#   fuzz   clang and its fuzzer and sanitizer runtime (fuzz/run.sh)
#   bench  Google Benchmark (bench/)
set -euo pipefail

cmn_packages_build=(cmake g++ make pkg-config libgtest-dev libgmock-dev
                    libcairo2-dev libpng-dev hershey-fonts-data libhersheyfont-dev librsvg2-bin
                    libdragonbox-dev nlohmann-json3-dev python3-pandas)
cmn_packages_fuzz=(clang libclang-rt-dev)
cmn_packages_bench=(libbenchmark-dev)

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

if [ "${BASH_SOURCE[0]}" = "$0" ]; then cmn_setup "$@"; fi
