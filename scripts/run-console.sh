#!/bin/bash
# The telephony console on a machine without hardware: installs what the build needs,
# builds the native libraries, the simulators and the Java console, then runs
# the telephony console: a scripted scenario on two simulated phone boxes
# (calls with caller numbers and digits, recordings, a call dialled out, a box
# unplugged), then the simulated GSM modem (Chinese and English messages,
# messages received and deleted, a WAP push, the SIM cleared).
#
#   scripts/run-console.sh                  the whole scenario, ends by itself
#   scripts/run-console.sh --interactive    then keeps running for driving by hand
#
# The console's view comes on standard output; the phone-box engine's own
# trace lines (GBK) go to <build>/console-run/engine-trace.log, with a UTF-8 copy
# next to it. KIVO_BUILD_DIR chooses another build folder than
# build/linux-release.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KIVO_BUILD_DIR:-$root/build/linux-release}

./scripts/setup.sh

echo "console: building in $build (a few minutes the first time)"
mkdir -p "$build"
if ! cmake --preset linux-release -B "$build" >"$build/console-configure.log" 2>&1; then
  tail -n 30 "$build/console-configure.log"
  exit 1
fi
if ! cmake --build "$build" --target console -j 2 >"$build/console-build.log" 2>&1; then
  grep -E 'error|Error' "$build/console-build.log" | head -n 30
  echo "console: build failed, see $build/console-build.log"
  exit 1
fi

work=$build/console-run
rm -rf "$work"
mkdir -p "$work"
trace=$work/engine-trace.log

export UBOX_SIM_SCRIPT=${UBOX_SIM_SCRIPT:-$root/console/scenarios/console-demo.ubox}
export UBOX_SIM_BOXES=${UBOX_SIM_BOXES:-101:sn=20260101;102:sn=20260102}
# The boxes' control socket lives in the work folder (a Unix socket path has
# at most 107 bytes; a private temporary folder when the work folder is deeper).
if [ -z "${UBOX_SIM_CONTROL:-}" ]; then
  UBOX_SIM_CONTROL=$work/ubox.sock
  if [ ${#UBOX_SIM_CONTROL} -ge 100 ]; then
    sockdir=$(mktemp -d /tmp/kivo-console.XXXXXX)
    UBOX_SIM_CONTROL=$sockdir/ubox.sock
  fi
fi
export UBOX_SIM_CONTROL

sockdir=${sockdir:-}
cleanup() {
  [ -z "$sockdir" ] || rm -rf "$sockdir"
  # The console ends the modem it started; this catches a JVM that died hard.
  if [ -f "$work/modem-sim.pid" ]; then
    pid=$(cat "$work/modem-sim.pid")
    if [ -n "$pid" ] && grep -qa modem-sim "/proc/$pid/cmdline" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
    fi
    rm -f "$work/modem-sim.pid"
  fi
}
trap cleanup EXIT

rc=0
# The view (the JVM's standard error) to our standard output, the engine's
# trace (the JVM's standard output) to its file.
java -Djava.library.path="$build/bin" -Djna.library.path="$build/bin" \
  -cp "$(cat "$build/console/classpath.txt")" com.qmx.demo.TelephonyConsole \
  --modem-sim "$build/bin/modem-sim" --ubox-ctl "$build/bin/ubox-ctl" --work "$work" "$@" \
  2>&1 >"$trace" || rc=$?

iconv -f GBK -t UTF-8 -c "$trace" >"$work/engine-trace.txt" 2>/dev/null || true
echo
echo "recordings:       $work/recordings"
echo "modem dialogue:   $work/modem.log"
echo "engine trace:     $trace (GBK), $work/engine-trace.txt (UTF-8)"
exit "$rc"
