#!/usr/bin/env bash
# The tree's C++ files in the style of .clang-format. Usage:
#
#   bash scripts/format.sh          rewrite every tracked .cc and .h file in place
#   bash scripts/format.sh --check  only say which would change (CI), and fail if any would
#
# The browser build's extensionless stand-ins for system headers
# (system_additions/bit, charconv) keep the layout of the headers they stand in for.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmn_setup lint

mapfile -t files < <(git ls-files -- '*.cc' '*.h')
case ${1:-} in
  --check)
    if printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc 2>/dev/null || echo 2)" clang-format --dry-run -Werror; then
      echo "format: ${#files[@]} files as .clang-format has them"
    else
      echo "format: the files above differ from .clang-format; run bash scripts/format.sh" >&2
      exit 1
    fi ;;
  '') printf '%s\0' "${files[@]}" | xargs -0 -n 50 clang-format -i ;;
  *) echo "usage: bash scripts/format.sh [--check]" >&2; exit 2 ;;
esac
