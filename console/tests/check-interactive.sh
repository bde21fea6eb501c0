#!/bin/bash
# Runs the telephony console with --interactive and drives it as a person
# would: rings a line with ubox-ctl, injects a message into the modem through
# its control FIFO, types commands, then quits.
#   check-interactive.sh JAVA CLASSPATH_FILE BIN_DIR SCRIPT WORK_DIR
set -uo pipefail
java=$1 cpfile=$2 bin=$3 script=$4 work=$5

rm -rf "$work"
mkdir -p "$work"
view=$work/view.txt
input=$work/input.fifo
mkfifo "$input"
export UBOX_SIM_CONTROL=$work/ubox.sock

UBOX_SIM_SCRIPT=$script "$java" -Djava.library.path="$bin" -Djna.library.path="$bin" \
  -cp "$(cat "$cpfile")" com.qmx.demo.TelephonyConsole --modem-sim "$bin/modem-sim" \
  --ubox-ctl "$bin/ubox-ctl" --work "$work" --interactive <"$input" 2>"$view" >"$work/trace.log" &
pid=$!
exec 3>"$input"

finish() {
  cat "$view"
  echo "--- $1"
  exec 3>&-
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit 1
}
# Waits until the view holds the text (at most $2 seconds).
await() {
  local end=$((SECONDS + $2))
  while ! grep -qF -- "$1" "$view"; do
    kill -0 "$pid" 2>/dev/null || finish "console ended early, waiting for: $1"
    [ "$SECONDS" -lt "$end" ] || finish "timed out waiting for: $1"
    sleep 0.2
  done
}

await "=== Interactive mode" 150
"$bin/ubox-ctl" ring 101 >/dev/null || finish "ubox-ctl ring failed"
"$bin/ubox-ctl" "cid 101 13911112222" >/dev/null || finish "ubox-ctl cid failed"
await "line 0 | ringing   |     1 | 13911112222" 10
echo "inject from=+8613955556666 text=typed by hand" >"$work/modem.ctl"
await "from 13955556666 at" 30
echo "sms 13912345678 hello from the keyboard" >&3
await "sms: sent true, status \"发送成功\"" 60
echo "dial 0 95555" >&3
await "line 0: dialling 95555 (LcAutoDialC result 0)" 10
idle_rows=$(grep -c "line 1 | idle" "$view")
"$bin/ubox-ctl" "plug 102" >/dev/null || finish "ubox-ctl plug failed"
end=$((SECONDS + 10))
until [ "$(grep -c "line 1 | idle" "$view")" -gt "$idle_rows" ]; do
  [ "$SECONDS" -lt "$end" ] || finish "timed out waiting for line 1 to come back"
  sleep 0.2
done
echo "quit" >&3
exec 3>&-
wait "$pid"
rc=$?
cat "$view"
echo "--- console exit status $rc"
fail=0
grep -qF "modem: SUBMIT text to +8613912345678: \"hello from the keyboard\"" "$view" || { echo "MISSING: the typed message at the modem"; fail=1; }
grep -qF "\"typed by hand\"" "$view" || { echo "MISSING: the injected message"; fail=1; }
grep -qF "engine closed (LcCloseCtiC result 0)" "$view" || { echo "MISSING: engine closed at the end"; fail=1; }
[ ! -e "$work/modem-sim.pid" ] || { echo "modem-sim was left running"; fail=1; }
[ "$rc" -eq 0 ] && [ "$fail" -eq 0 ]
