#!/bin/sh
# The Windows build of Telvane under Wine, through a COM port of the Wine
# prefix linked to the simulated modem's terminal: a full Chinese send and a
# receive in code page 936.
#   wine-serial-test.sh MODEM_SIMS WINE_RUN DEMO_EXE WINEPREFIX
# MODEM_SIMS: candidate modem-sim programs of native builds, ':'-separated;
# the first present is used, and without one the test is skipped (77).
set -u
sims=$1 winerun=$2 exe=$3 prefix=$4
sim=
for s in $(echo "$sims" | tr ':' ' '); do
  if [ -x "$s" ]; then sim=$s; break; fi
done
if [ -z "$sim" ]; then echo "SKIP: no native modem-sim build among $sims"; exit 77; fi
work=$(mktemp -d /tmp/telvane-wine-XXXXXX)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "${link:-}" ] && rm -f "$link"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$work/out" 2>/dev/null; echo "--- modem log"; cat "$work/modem.log" 2>/dev/null; exit 1; }

# The prefix (and its dosdevices folder) exists once Wine has run in it.
"$winerun" cmd /c exit >/dev/null 2>&1 </dev/null
[ -d "$prefix/dosdevices" ] || fail "no Wine prefix at $prefix"

cat > "$work/inbox.txt" <<'INBOX'
index=2 from=+8613912345678 enc=ucs2 ts=08/05/20,10:15:30+32 text=你好，世界
INBOX

# Take the first free COM port number; the modem makes the link itself.
port=
for n in $(seq 21 60); do
  link="$prefix/dosdevices/com$n"
  [ -e "$link" ] || [ -L "$link" ] && continue
  "$sim" --link "$link" --log "$work/modem.log" --inbox "$work/inbox.txt" > "$work/path" 2>"$work/sim.err" &
  sim_pid=$!
  i=0
  while [ ! -s "$work/path" ] && kill -0 "$sim_pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
  if [ -s "$work/path" ]; then port=COM$n; break; fi
  wait "$sim_pid" 2>/dev/null; sim_pid=; link=
done
[ -n "$port" ] || fail "could not start the simulated modem on a COM port"

"$winerun" "$exe" "$port" > "$work/out" 2>&1 </dev/null
rc=$?
tr -d '\r' < "$work/out" > "$work/out.txt"
[ $rc = 0 ] || fail "the program ended with $rc"

expect() { grep -qxF -- "$1" "$work/out.txt" || fail "no line '$1'"; }
expect "version 14 4.04-08.05.20"
expect "open ok"
expect "raw 1 9"
expect "reply 41540D0D0A4F4B0D0A"         # AT\r echoed, then OK
expect "init 1 9600 8613800100500"
expect "send 1 8613912345678"
expect "status B7A2CBCDB3C9B9A6"          # 发送成功 in GBK
expect "recv 1"
expect "msg 2 13912345678 08052010153032 8"
expect "text C4E3BAC3A3ACCAC0BDE7"        # 你好，世界 in GBK
expect "close 1"
expect "reopen \\\\.\\$port ok"
expect "resp on 1"
expect "resp init 1 8613800100500"
expect "resp send 1 result 0 2 AT+CMGS=19"     # DONE, the second message reference
expect "resp wait 0"                           # nothing announced
expect "resp recv 0"                           # the inbox was read before
expect "resp close 1"

# The modem decoded the UCS-2 PDU itself.
grep -q '^SUBMIT mode=pdu .* da=8613912345678 da_toa=91 .*coding=ucs2 .* text=你好，世界$' "$work/modem.log" \
  || fail "the modem did not receive the Chinese message"
grep -qx 'RX AT+CMGD=2,0' "$work/modem.log" || fail "the received message was not deleted"
echo "PASS: Chinese send and receive through $port"
