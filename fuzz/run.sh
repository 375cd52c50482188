#!/usr/bin/env bash
# Builds the fuzzers and runs each for DURATION seconds, side by side, from
# seeds made of the test fixtures plus what earlier runs found. Fails when any
# fuzzer reports a crash, a sanitizer error, a broken property, a leak or a
# hang; the input that did it is kept under ARTIFACTS.
#
#   fuzz/run.sh [DURATION]   (default 20)
#
# CMN_FUZZ_BUILD: build folder (default build-fuzz); CMN_FUZZ_JOBS: fuzzers at
# once (default: the cores less four, at least one).
set -euo pipefail
duration=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CMN_FUZZ_BUILD:-$root/build-fuzz}
cores=$(nproc 2>/dev/null || echo 2)
jobs=${CMN_FUZZ_JOBS:-$(( cores > 5 ? cores - 4 : 1 ))}

# clang and its fuzzer runtime, as the other scripts install them.
source "$root/scripts/setup.sh"
cmn_setup build fuzz

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMN_FUZZ=ON -DCMN_SANITIZE=ON -DCMN_WERROR=ON -DCMN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$cores" --target cmn_fuzzers >/dev/null

work=$build/fuzz
rm -rf "$work/seeds"
"$work/make_seeds" "$work/seeds" "$root/samples"
mkdir -p "$work/artifacts" "$work/logs"

fuzzers=()
for f in "$work"/fuzz_*; do [ -x "$f" ] && fuzzers+=("$(basename "$f")"); done

run_one() {
  local name=$1 format=${1#fuzz_}
  mkdir -p "$work/corpus/$format"
  # -timeout: one input taking 10 s is a hang. The leak check stays on.
  "$work/$name" -max_total_time="$duration" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$format-" "$work/corpus/$format" "$work/seeds/$format" \
      >"$work/logs/$format.log" 2>&1
}

failed=0
pids=()
names=()
for name in "${fuzzers[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  name=${names[$i]}
  log="$work/logs/${name#fuzz_}.log"
  if wait "${pids[$i]}"; then status=ok; else status=FOUND; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  printf '%-22s %-5s %10s runs in %4s s\n' "$name" "$status" "${runs:-?}" "${secs:-?}"
  if [ "$status" = FOUND ]; then
    grep -E 'ERROR|property failed|runtime error|SUMMARY|artifact' "$log" | head -20 || true
    echo "  (log: $log)"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: findings above; inputs in $work/artifacts" >&2
  exit 1
fi
echo "fuzz: ${#fuzzers[@]} fuzzers, ${duration} s each, no findings"
