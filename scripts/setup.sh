#!/usr/bin/env bash
# Installs what this project needs to build and test on Debian, or, when not
# run as root, prints the one command that would. Sourced by the other scripts.
set -euo pipefail

cmn_packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
              libcairo2-dev libpng-dev hershey-fonts-data libhersheyfont-dev clang libclang-rt-14-dev man-db
              libdragonbox-dev python3-pandas)

cmn_missing_packages() {
  local p
  for p in "${cmn_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || printf '%s\n' "$p"
  done
}

cmn_setup() {
  command -v dpkg-query >/dev/null 2>&1 || { echo "setup: not a Debian system; install: ${cmn_packages[*]}" >&2; return 0; }
  local missing
  missing=$(cmn_missing_packages | tr '\n' ' ')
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

if [ "${BASH_SOURCE[0]}" = "$0" ]; then cmn_setup; fi
