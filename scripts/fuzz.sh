#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build for SECONDS, FUZZ_PARALLEL (default 6)
# at a time, each as one process. New inputs go to fuzz-out/NAME/ (the seed corpus
# in fuzz/corpus/NAME/ stays as it is), findings to fuzz-out/NAME/crash-* (or
# leak-, timeout-, oom-), each target's log to fuzz-out/NAME.log. Prints the
# executions per target and fails when any target found something.
#   scripts/fuzz.sh BUILD_DIR SECONDS [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=$2
shift 2
parallel=${FUZZ_PARALLEL:-6}
out=$root/fuzz-out

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in "$root"/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

run_one() {  # run_one NAME
  local name=$1
  mkdir -p "$out/$name"
  # Standard input is no terminal, so nothing can wait for a key.
  "$build/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/$name/" "$out/$name" "$root/fuzz/corpus/$name" \
    </dev/null >"$out/$name.log" 2>&1
}

for name in "${targets[@]}"; do
  [ -x "$build/fuzz_$name" ] || { echo "fuzz: $build/fuzz_$name is missing" >&2; exit 2; }
  rm -f "$out/$name"/crash-* "$out/$name"/leak-* "$out/$name"/timeout-* "$out/$name"/oom-*
done

declare -A status=()
running=0
for name in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
  echo "fuzz: $name for ${seconds}s"
  ( run_one "$name" ) &
  running=$((running + 1))
done
wait || true

failed=0
printf '%-14s %12s  %s\n' target executions result
for name in "${targets[@]}"; do
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -1)
  findings=$(find "$out/$name" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' \
    -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | wc -l)
  # A run that was interrupted did not run its time.
  if [ -z "$execs" ] || ((findings > 0)) ||
    grep -q '^==[0-9]*==ERROR\|^SUMMARY: \|run interrupted' "$out/$name.log"; then
    result="FINDING (see $out/$name.log)"
    failed=1
  else
    result=ok
  fi
  printf '%-14s %12s  %s\n' "$name" "${execs:-?}" "$result"
done
exit $failed
