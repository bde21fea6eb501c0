#!/bin/bash
# The console against a modem it did not start (--port), as with a real modem:
# nothing injected, the SIM left alone unless --clear-sim.
#   check-port.sh JAVA CLASSPATH_FILE BIN_DIR WORK_DIR
set -uo pipefail
java=$1 cpfile=$2 bin=$3 work=$4

rm -rf "$work"
mkdir -p "$work"
view=$work/view.txt
printf '%s\n' "from=+8613800138000 ts=26/01/02,09:30:00+32 text=Waiting since January" \
  "status=read from=10086 text=Already read" >"$work/inbox.txt"
coproc MODEM { exec "$bin/modem-sim" --log "$work/modem.log" --inbox "$work/inbox.txt"; }
modem_pid=$MODEM_PID
read -r -t 10 tty <&"${MODEM[0]}" || { echo "modem-sim did not start"; kill "$modem_pid"; exit 1; }

"$java" -Djava.library.path="$bin" -Djna.library.path="$bin" -cp "$(cat "$cpfile")" \
  com.qmx.demo.TelephonyConsole --skip-phone --port "$tty" --to 13800000000 --work "$work" \
  </dev/null 2>"$view" >/dev/null
rc=$?
kill "$modem_pid" 2>/dev/null
wait "$modem_pid" 2>/dev/null
cat "$view"
echo "--- console exit status $rc"

fail=0
expect() {
  grep -qF -- "$1" "$view" || { echo "MISSING: $1"; fail=1; }
}
expect "=== GSM modem on $tty"
expect "OK    modem initialised in PDU format: baud rate 9600, service centre 8613800100500"
expect "OK    Chinese message sent in 2 part(s)"
expect "number used 8613800000000"
expect "OK    English message sent in 1 part(s)"
expect "from 13800138000 at 2026-01-02 09:30:00 zone 32, coding 0: \"Waiting since January\""
expect "1 unread message(s) received and deleted from the modem"
expect "OK    WAP push sent"
expect "the SIM is left as it is"
expect "scenario finished: all "
grep -q "DELETE flag=" "$work/modem.log" && { echo "the SIM was cleared"; fail=1; }
grep -q "^SUBMIT.*da=13800000000" "$work/modem.log" || { echo "MISSING: the push to 13800000000 at the modem"; fail=1; }
[ "$rc" -eq 0 ] && [ "$fail" -eq 0 ]
