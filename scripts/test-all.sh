#!/bin/bash
# Builds every configuration and runs every test suite: native release (unit,
# end-to-end and Java tests), ASan+UBSan, TSan (the concurrency tests), the
# Windows x86-64 build under Wine, the Windows i686 build (tables checked) and
# each fuzzer for a bounded time (KIVO_FUZZ_SECONDS, default 40; 0 skips).
# The last line sums up every suite that ran as "N passed, M failed".
#
#   scripts/test-all.sh            set up prerequisites, build, test
#   KIVO_PRESETS="linux-release mingw-x64" scripts/test-all.sh   a subset
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

presets=${KIVO_PRESETS:-"linux-release linux-asan linux-tsan mingw-x64 mingw-i686"}
jobs=${KIVO_JOBS:-2}
logdir=$root/build/logs
mkdir -p "$logdir"

total_pass=0 total_fail=0
summary=()


for preset in $presets; do
  echo "=== $preset: configure and build"
  start=$(date +%s)
  if ! cmake --preset "$preset" >"$logdir/$preset-configure.log" 2>&1; then
    tail -n 30 "$logdir/$preset-configure.log"
    summary+=("$preset: configure FAILED"); total_fail=$((total_fail + 1)); continue
  fi
  if ! cmake --build --preset "$preset" -j "$jobs" >"$logdir/$preset-build.log" 2>&1; then
    grep -E 'error|Error' "$logdir/$preset-build.log" | head -n 40
    summary+=("$preset: build FAILED"); total_fail=$((total_fail + 1)); continue
  fi
  echo "    built in $(( $(date +%s) - start )) s"

  if [ "$preset" = mingw-x64 ]; then
    # A fresh Wine prefix for every run.
    WINEPREFIX=$root/build/mingw-x64/wineprefix wineserver -k 2>/dev/null
    rm -rf "$root/build/mingw-x64/wineprefix"
  fi

  echo "=== $preset: test"
  start=$(date +%s)
  # The test preset of the same name holds the labels, parallelism and time-out.
  ctest --preset "$preset" >"$logdir/$preset-test.log" 2>&1
  if [ "$preset" = mingw-x64 ]; then
    WINEPREFIX=$root/build/mingw-x64/wineprefix wineserver -k 2>/dev/null
  fi
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$logdir/$preset-test.log" | tail -n 1)
  if [ -n "$line" ]; then
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    count=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((count - failed))
  elif grep -q 'No tests were found' "$logdir/$preset-test.log"; then
    passed=0 failed=0
  else
    passed=0 failed=1
  fi
  if [ "$failed" -gt 0 ]; then
    sed -n '/The following tests FAILED/,$p' "$logdir/$preset-test.log" | head -n 40
  fi
  total_pass=$((total_pass + passed)) total_fail=$((total_fail + failed))
  summary+=("$preset: $passed passed, $failed failed ($(( $(date +%s) - start )) s)")
done

# Each fuzzer for a bounded time on its seed corpus and regression inputs
# (clang's libFuzzer); every target counts as one suite.
fuzz_seconds=${KIVO_FUZZ_SECONDS:-40}
if [ "$fuzz_seconds" -gt 0 ] && [ -x fuzz/run-fuzzers.sh ]; then
  echo "=== fuzz: each target ${fuzz_seconds} s"
  start=$(date +%s)
  FUZZ_WORK_DIR=$root/build/fuzz-work
  rm -rf "$FUZZ_WORK_DIR"; mkdir -p "$FUZZ_WORK_DIR"
  FUZZ_WORK_DIR=$FUZZ_WORK_DIR fuzz/run-fuzzers.sh "$fuzz_seconds" >"$logdir/fuzz.log" 2>&1
  status=$?
  sed -n '/^target /,$p' "$logdir/fuzz.log"
  passed=$(awk '$1 ~ /^[a-z_]+$/ && $NF == "ok" {n++} END {print n+0}' "$logdir/fuzz.log")
  failed=$(grep -c 'FINDING' "$logdir/fuzz.log")
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    tail -n 30 "$logdir/fuzz.log"; failed=1
  fi
  total_pass=$((total_pass + passed)) total_fail=$((total_fail + failed))
  summary+=("fuzz: $passed passed, $failed failed ($(( $(date +%s) - start )) s)")
fi

echo
echo "=== Summary (logs in build/logs)"
printf '  %s\n' "${summary[@]}"
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ] && [ "$total_pass" -gt 0 ]
