#!/usr/bin/env bash
# The main job on the bundled sample, the whole pipeline:
#   samples/CORE.SET --cmnmake--> out/CORE.CMN --cmnplot (+ samples/CORE.STR)--> out/CORE.PLT
#   --cmnview--> out/CORE.svg, out/CORE.png
# and the page that does the same in a browser, out/web/index.html.
#
#   bash scripts/demo.sh [-j JOBS]   (build jobs; every core unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmn_parse_jobs "$@"
cmn_setup

jobs=$cmn_jobs
cmake --preset default >/dev/null
cmn_build_showing_progress "building the programs in build/" --preset default -j "$jobs"
bin=$(pwd)/build/bin

mkdir -p out
cd out
# Two empty answers: cmnmake takes both names from its command line.
printf '\n\n' | "$bin/cmnmake" ../samples/CORE.SET,CORE.CMN
# The answers cmnplot asks for: communications file, strat file, plot file, page size in inches.
printf 'CORE.CMN\n../samples/CORE.STR\nCORE.PLT\n10,12\n' | "$bin/cmnplot" >cmnplot.log
"$bin/cmndata" export ../samples/CORE.SET -o CORE.csv --meta CORE.json
if [ -x "$bin/cmnview" ]; then
  "$bin/cmnview" -o CORE.svg CORE.PLT
  "$bin/cmnview" -o CORE.png CORE.PLT
fi
echo
echo "communications file: $(pwd)/CORE.CMN"
echo "plot file:           $(pwd)/CORE.PLT"
echo "CSV export:          $(pwd)/CORE.csv (sidecar CORE.json)"
if [ -x "$bin/cmnview" ]; then
  echo "drawing:             $(pwd)/CORE.svg"
  echo "                     $(pwd)/CORE.png"
else
  echo "cmnview was not built (cairo or the Hershey fonts missing); no drawing"
fi
cd ..
# The same programs in a page, for a machine with a browser and nothing else.
bash scripts/web.sh -j "$jobs" | sed 's/^the page: /page:                /'
