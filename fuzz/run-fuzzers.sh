#!/bin/sh
# Builds the libFuzzer targets (preset linux-fuzz) and runs each for SECONDS
# (default 60) on a copy of its seed corpus plus its regression inputs, one at
# a time on one core. Prints the executions per target; exits non-zero when a
# target finds a fault (the input is kept, see the message) or fails to build.
#
#   fuzz/run-fuzzers.sh [SECONDS] [TARGET...]     e.g. fuzz/run-fuzzers.sh 45
#
# Environment: FUZZ_BUILD_DIR (default build/linux-fuzz), FUZZ_WORK_DIR (where
# the corpus copies and findings go; default a new temporary folder),
# FUZZ_RUNS (stop a target after this many inputs, even before SECONDS).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
[ $# -gt 0 ] && shift
# Every target listed in targets.txt unless some are named.
targets=${*:-$(awk '/^[a-z]/ {print $1}' "$here/targets.txt")}
build=${FUZZ_BUILD_DIR:-$root/build/linux-fuzz}
work=${FUZZ_WORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kivo-fuzz.XXXXXX")}

case $seconds in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

echo "== building fuzz targets in $build"
cmake --preset linux-fuzz -B "$build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_all -j2 >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; exit 1; }

failed=""
printf '%-18s %12s %10s %8s  %s\n' target executions exec/s units result
for t in $targets; do
  exe=$build/bin/fuzz_$t
  [ -x "$exe" ] || { echo "no fuzz target $t" >&2; exit 2; }
  rm -rf "$work/$t"
  mkdir -p "$work/$t/corpus" "$work/$t/findings"
  cp "$here/corpus/$t/"* "$work/$t/corpus/"
  status=0
  "$exe" -max_total_time="$seconds" ${FUZZ_RUNS:+-runs="$FUZZ_RUNS"} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="$work/$t/findings/" "$work/$t/corpus" "$here/regressions/$t" \
         >"$work/$t/log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$t/log" | tail -1)
  units=$(ls "$work/$t/corpus" | wc -l)
  finding=$(ls "$work/$t/findings" 2>/dev/null | head -1)
  if [ "$status" -eq 0 ] && [ -z "$finding" ]; then
    result=ok
  else
    result="FINDING ${finding:-exit $status}"
    failed="$failed $t"
  fi
  printf '%-18s %12s %10s %8s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$units" "$result"
done

if [ -n "$failed" ]; then
  echo
  for t in $failed; do
    echo "== $t: $work/$t/log"
    grep -E 'check failed|ERROR: |SUMMARY' "$work/$t/log" | head -5 || true
    echo "   keep the input as a regression: cp $work/$t/findings/* $here/regressions/$t/"
  done
  exit 1
fi
echo "no findings (work folder $work)"
