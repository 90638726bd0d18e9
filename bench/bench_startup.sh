#!/usr/bin/env bash
# Start-up benchmark: "procrun -e 1" beside "/usr/bin/python3 -c 1", both run
# the same number of times, interleaved, in this one run. Prints the mean
# wall time of each and their ratio (procrun / python3; at most 1.0 is the
# target).
#   bench/bench_startup.sh BUILD_FOLDER [RUNS]
set -euo pipefail
bin=$(cd "$1" && pwd)
runs=${2:-200}
python=/usr/bin/python3
[ -x "$python" ] || { echo "!! $python is missing"; exit 1; }

# Nothing names a display: a run without a window.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
procrun_ns=0
python_ns=0
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  "$bin/procrun" -e 1 >/dev/null
  middle=$(date +%s%N)
  "$python" -c 1
  end=$(date +%s%N)
  procrun_ns=$((procrun_ns + middle - start))
  python_ns=$((python_ns + end - middle))
done
awk -v p="$procrun_ns" -v y="$python_ns" -v n="$runs" 'BEGIN {
  printf "start-up, mean of %d runs: procrun -e 1 %.2f ms, python3 -c 1 %.2f ms, ratio %.2f\n",
         n, p / n / 1e6, y / n / 1e6, p / y
}'
