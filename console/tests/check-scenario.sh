#!/bin/bash
# Runs the telephony console's whole scenario without a person and checks its
# key outcomes in the console's view.
#   check-scenario.sh JAVA CLASSPATH_FILE BIN_DIR SCRIPT WORK_DIR
set -uo pipefail
java=$1 cpfile=$2 bin=$3 script=$4 work=$5

rm -rf "$work"
mkdir -p "$work"
view=$work/view.txt
trace=$work/engine-trace.log

UBOX_SIM_SCRIPT=$script UBOX_SIM_BOXES="101:sn=20260101;102:sn=20260102" \
UBOX_SIM_CONTROL=$work/ubox.sock \
  "$java" -Djava.library.path="$bin" -Djna.library.path="$bin" -cp "$(cat "$cpfile")" \
  com.qmx.demo.TelephonyConsole --modem-sim "$bin/modem-sim" --work "$work" \
  </dev/null 2>"$view" >"$trace"
rc=$?
cat "$view"
echo "--- console exit status $rc"

fail=0
expect() {
  if ! grep -qF -- "$1" "$view"; then
    echo "MISSING: $1"
    fail=1
  fi
}
expect "OK    engine started (result 0"
expect "OK    phone boxes found: 2 line(s)"
expect "line 0: box serial 20260101"
expect "OK    line 0 rang 3 time(s), caller number 13800138000"
expect "OK    line 1 rang 2 time(s), caller number 01087654321"
expect "OK    line 0 received the digits 1234#"
expect "OK    line 1 received the digits 9*"
expect "OK    line 0 recordings written: line0-call1.wav, line0-call2.wav"
expect "OK    line 1 recordings written: line1-call1.wav"
expect "OK    line 0 dialled 10086 (result 0, driver asked to dial \"10086\")"
expect "OK    box unplugged, shown as no device: line 1"
expect "OK    missed call(s) seen through the event stream: line 1 from 13912345678, 2 ring(s)"
expect "engine closed (LcCloseCtiC result 0)"
expect "OK    modem initialised in PDU format: baud rate 9600, service centre 8613800100500"
expect "OK    Chinese message sent in 2 part(s)"
expect "OK    English message sent in 1 part(s)"
expect "modem: SUBMIT PDU to 8613912345678, coding ucs2: \"您好！"
expect "modem: SUBMIT text to +8613912345678: \"Missed call from 13800138000"
expect "status \"发送成功\""
expect "OK    received 2 message(s), texts as injected"
expect "\"收到，谢谢！明天上午十点回电。\""
expect "\"Your balance is 12.50 CNY.\""
expect "OK    received messages deleted from the modem's storage"
expect "OK    WAP push sent, status \"发送成功\""
expect "OK    SIM cleared (result true)"
expect "OK    long message sent as one: 2 parts with reference"
expect "modem: SUBMIT-PART da=+8613912345678 ref="
expect "modem: the recipient's phone shows one message of 2/2 parts: \"您好！这是一条长短信"
expect "OK    long message received as one: 3 parts from +8613800138000, text as injected"
expect "数量。谢谢👍\""
expect "modem: REPORT mr="
expect "OK    delivery reports: long message delivered, 2 of 2 part(s)"
expect "scenario finished: all "
if grep -q "FAIL  " "$view"; then
  echo "a step failed"
  fail=1
fi
# The engine's trace went to standard output, not into the view.
if ! grep -qa "open work sleep" "$trace"; then
  echo "MISSING: engine trace lines on standard output"
  fail=1
fi
if [ "$(find "$work/recordings" -name '*.wav' -size +1k | wc -l)" -ne 3 ]; then
  echo "MISSING: three recordings in $work/recordings"
  fail=1
fi
[ "$rc" -eq 0 ] && [ "$fail" -eq 0 ]
