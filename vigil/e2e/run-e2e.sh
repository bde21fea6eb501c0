#!/bin/bash
# End-to-end test of vigil.exe under Wine with Wine's own service manager:
# install, start, stop and remove services as a user would, check what the
# service manager and the registry hold, what the child program saw, and the
# exact reports and exit codes of the failures.
#
#   run-e2e.sh --wine-run <wine-run.sh> --prefix <wine prefix> --bin <bin dir>
#              --vigil <vigil.exe> --work <scratch dir> [--fresh-prefix]
#
# One Wine prefix (made anew with --fresh-prefix) and one persistent
# wineserver for the whole run; the server is stopped at the end. Every check
# is reported; the exit status is 0 only when all of them passed.
set -u

. "$(dirname "$0")/e2e-lib.sh"
e2e_parse_args "$@" || exit 2
e2e_start || exit 1
trap e2e_finish EXIT
trap 'exit 130' INT TERM  # so the EXIT trap still cleans up

ID=$(date +%s)$$  # unique service names per run
CHILD_WIN=$(winpath "$BIN/e2e-child.exe")
PASSWORD="pw-$ID-secret"

svc() { printf 'vge2e_%s_%s' "$1" "$ID"; }
rec_path() { printf '%s/%s.rec' "$WORK" "$1"; }

# --- the harness itself: exitcode.exe hands a tricky argument list through ---
section "harness"
run_win harness "$BIN/exitcode.exe" --to "$(winpath "$WORK/harness.code")" \
  "$CHILD_WIN" "$(winpath "$WORK/harness.rec")" exit 0 300000 'a b' 'q"x' 'tail\' 'sp ace\' ''
expect_eq "exitcode.exe reports the full 32-bit exit code" "300000" "$(tr -d '\r\n' <"$WORK/harness.code" 2>/dev/null)"
expect_record "exitcode.exe passes the arguments unchanged" "$WORK/harness.rec" \
  "$CHILD_WIN" "$(winpath "$WORK/harness.rec")" exit 0 300000 'a b' 'q"x' 'tail\' 'sp ace\' ''

# --- usage and banner ---
section "usage"
USAGE=$(cat "$(dirname "$0")/../tests/data/usage.txt"; printf x)  # keep the final empty line
USAGE=${USAGE%x}
run_vigil usage
expect_code usage 0
expect_stdout usage "$BANNER$USAGE"
expect_stderr usage ""
# -h wins over an action: the usage, and nothing is installed.
HELP=$(svc help)
run_vigil help -h -add "/cmdline:$CHILD_WIN" "/name:$HELP" "/dispname:E2E help $ID"
expect_code help 0
expect_stdout help "$BANNER$USAGE"
expect_service_gone "$HELP"

# --- add with every option ---
# Every test service gets a display name of its own: Wine refuses a second
# service whose display name is empty (1078). Wine does not check the account
# either, so an invented one is accepted and shows up as ObjectName.
section "add with every option"
FULL=$(svc full)
FULL_CMD="$CHILD_WIN $(winpath "$(rec_path full)") wait"
run_vigil add_full -add "/cmdline:$FULL_CMD" "/name:$FULL" "/dispname:E2E full $ID" \
  "/desc:E2E service with every option" -type:ShareProcess -starttype:DemandStart \
  -errctl:ErrorSevere -group:E2EGroup -depen:Tcpip/Afd '-user:.\e2euser' "-pass:$PASSWORD" -priority:High
expect_code add_full 0
expect_stdout add_full "$BANNER"
expect_stderr add_full ""
read_service_key "$FULL"
# Wine writes the image path as REG_SZ, Windows as REG_EXPAND_SZ.
IMG="\"$VIGIL_WIN\" /RunSrv /cmdline:\"$FULL_CMD\" /name:\"$FULL\" /typeNum:\"32\" /priNum:\"128\""
expect_reg_oneof "$FULL" ImagePath "REG_SZ|$IMG" "REG_EXPAND_SZ|$IMG"
expect_reg "$FULL" Type "REG_DWORD|0x20"
expect_reg "$FULL" Start "REG_DWORD|0x3"
expect_reg "$FULL" ErrorControl "REG_DWORD|0x2"
expect_reg "$FULL" Group "REG_SZ|E2EGroup"
# Wine's CreateServiceA keeps only the first entry of the dependency list
# (CreateServiceW keeps them all); Windows would hold Tcpip and Afd.
expect_reg_oneof "$FULL" DependOnService "REG_MULTI_SZ|Tcpip" 'REG_MULTI_SZ|Tcpip\0Afd'
expect_reg "$FULL" ObjectName 'REG_SZ|.\e2euser'
expect_reg "$FULL" Description "REG_SZ|E2E service with every option"
expect_reg "$FULL" DisplayName "REG_SZ|E2E full $ID"
expect_no_text "the password appears in no output" "$PASSWORD" "$WORK/add_full.out" "$WORK/add_full.err" "$WORK/reg_$FULL.txt"

# --- add with the defaults ---
section "add with the defaults"
DEF=$(svc def)
DEF_CMD="$CHILD_WIN $(winpath "$(rec_path def)") wait"
run_vigil add_def -add "/cmdline:$DEF_CMD" "/name:$DEF" "/dispname:E2E defaults $ID"
expect_code add_def 0
expect_stdout add_def "$BANNER"
expect_stderr add_def ""
read_service_key "$DEF"
# Wine writes the image path as REG_SZ, Windows as REG_EXPAND_SZ.
IMG="\"$VIGIL_WIN\" /RunSrv /cmdline:\"$DEF_CMD\" /name:\"$DEF\" /typeNum:\"16\" /priNum:\"32\""
expect_reg_oneof "$DEF" ImagePath "REG_SZ|$IMG" "REG_EXPAND_SZ|$IMG"
expect_reg "$DEF" Type "REG_DWORD|0x10"
expect_reg "$DEF" Start "REG_DWORD|0x2"
expect_reg "$DEF" ErrorControl "REG_DWORD|0x1"
expect_reg "$DEF" ObjectName "REG_SZ|LocalSystem"
# An empty description deletes the value under Wine.
expect_reg_oneof "$DEF" Description "absent" "REG_SZ|"
expect_reg_oneof "$DEF" Group "absent" "REG_SZ|"

# --- failure 3: the service exists ---
section "failure 3"
run_vigil add_again -add "/cmdline:$DEF_CMD" "/name:$DEF" "/dispname:E2E other $ID"
expect_code add_again 3
expect_stdout add_again "$BANNER"
expect_stderr add_again $'\n[APPLICATION ERROR] 3 :: CSrvApp::_InstallSrv() - the service already exist.\n  service name = '"$DEF"

# --- start, running, failure 5, stop, failure 6 ---
section "start and stop"
RUN=$(svc run)
RUN_REC=$(rec_path run)
RUN_CMD="$CHILD_WIN $(winpath "$RUN_REC") wait"
run_vigil add_run -add "/cmdline:$RUN_CMD" "/name:$RUN" "/dispname:E2E run $ID" -starttype:DemandStart
expect_code add_run 0
run_vigil start_run -start "/name:$RUN"
expect_code start_run 0
expect_stdout start_run "$BANNER"
expect_stderr start_run ""
if expect_file_appears "-start runs the configured child" "$RUN_REC"; then
  expect_record "the child gets its command line" "$RUN_REC" "$CHILD_WIN" "$(winpath "$RUN_REC")" wait
fi
RUN_CHILD=$(record_pid "$RUN_REC")
expect_state "$RUN" 4
RUN_SVC_PID=$PROBE_PID
[ "${RUN_SVC_PID:-0}" -gt 0 ] 2>/dev/null && e2e_pass || e2e_fail "the running service reports no process id"
expect_sc_state "sc query shows the service running" "$RUN" RUNNING
expect_eq "the child is alive" "alive" "$(probe alive "${RUN_CHILD:-0}")"

run_vigil start_again -start "/name:$RUN"
expect_code start_again 5
expect_stdout start_again "$BANNER"
expect_stderr start_again $'\n[APPLICATION ERROR] 5 :: service already running'

# Interrogate repeats the status; pause and continue are not accepted and change nothing.
expect_eq "interrogate answers with the running state" "ok state=4" "$(probe control "$RUN" 4)"
expect_eq "pause is refused" "error=1052" "$(probe control "$RUN" 2)"
expect_eq "continue is refused" "error=1052" "$(probe control "$RUN" 3)"
expect_state "$RUN" 4
expect_eq "the child still runs after the refused controls" "alive" "$(probe alive "${RUN_CHILD:-0}")"

run_vigil stop_run -stop "/name:$RUN"
expect_stop_accepted stop_run
expect_stdout stop_run "$BANNER"
expect_state "$RUN" 1
expect_eq "the service stopped with exit code 0" "0" "$PROBE_EXIT"
expect_sc_state "sc query shows the service stopped" "$RUN" STOPPED
expect_eq "-stop terminates the child" "gone" "$(probe waitgone "${RUN_CHILD:-0}" 10000)"
expect_eq "the service process ends after the stop" "gone" "$(probe waitgone "${RUN_SVC_PID:-0}" 10000)"

run_vigil stop_again -stop "/name:$RUN"
expect_code stop_again 6
expect_stdout stop_again "$BANNER"
expect_stderr stop_again $'\n[APPLICATION ERROR] 6 :: service already stoped'

# A stopped service starts again and runs its child once more.
rm -f "$RUN_REC"
run_vigil restart_run -start "/name:$RUN"
expect_code restart_run 0
expect_file_appears "a second start runs the child again" "$RUN_REC"
RUN_CHILD2=$(record_pid "$RUN_REC")
expect_state "$RUN" 4
run_vigil restop_run -stop "/name:$RUN"
expect_stop_accepted restop_run
expect_state "$RUN" 1
expect_eq "the second child is terminated" "gone" "$(probe waitgone "${RUN_CHILD2:-0}" 10000)"

# --- a child that ends stops the service ---
section "child exits"
EXIT=$(svc exit)
EXIT_REC=$(rec_path exit)
run_vigil add_exit -add "/cmdline:$CHILD_WIN $(winpath "$EXIT_REC") exit 300 7" "/name:$EXIT" \
  "/dispname:E2E exit $ID" -starttype:DemandStart
expect_code add_exit 0
run_vigil start_exit -start "/name:$EXIT"
expect_code start_exit 0
expect_file_appears "the exiting child runs" "$EXIT_REC"
expect_state "$EXIT" 1
expect_eq "the service stopped by its child's end reports exit code 0" "0" "$PROBE_EXIT"
expect_eq "the child has ended" "gone" "$(probe waitgone "$(record_pid "$EXIT_REC")" 10000)"

# --- a child that cannot be created: running, then stopped at once ---
section "missing child"
MISS=$(svc miss)
run_vigil add_miss -add '/cmdline:Z:\no\such\dir\nothing.exe' "/name:$MISS" "/dispname:E2E missing $ID" -starttype:DemandStart
expect_code add_miss 0
run_vigil start_miss -start "/name:$MISS"
expect_code start_miss 0
expect_state "$MISS" 1
expect_eq "a missing child program stops the service with exit code 0" "0" "$PROBE_EXIT"

# --- a quoted program path with spaces and quoted arguments survive ---
section "quoting round trip"
QDIR="$WORK/dir with space"
mkdir -p "$QDIR"
cp "$BIN/e2e-child.exe" "$QDIR/e2e child.exe"
QPROG=$(winpath "$QDIR/e2e child.exe")
QUOTE=$(svc quote)
QUOTE_REC=$(rec_path quote)
# Typed in UTF-8 here; Wine hands it to the programs in the ANSI code page,
# so the service and the child see GBK (the last argument is "ni hao").
Q_CMD="\"$QPROG\" $(winpath "$QUOTE_REC") wait \"arg with space\" plain \"say \\\"hi\\\"\" \"trail\\\\\" back\\slash 你好"
run_vigil add_quote -add "/cmdline:$Q_CMD" "/name:$QUOTE" "/dispname:E2E quote $ID" -starttype:DemandStart
expect_code add_quote 0
# Quotes in the value, and the backslashes before them, are escaped in the
# installed command line so the standard splitting gives the value back.
read_service_key "$QUOTE"
IMG=$(gbk "\"$VIGIL_WIN\" /RunSrv /cmdline:\"$(escape_arg "$Q_CMD")\" /name:\"$QUOTE\" /typeNum:\"16\" /priNum:\"32\"")
expect_reg_oneof "$QUOTE" ImagePath "REG_SZ|$IMG" "REG_EXPAND_SZ|$IMG"
run_vigil start_quote -start "/name:$QUOTE"
expect_code start_quote 0
if expect_file_appears "the child at a quoted path with spaces runs" "$QUOTE_REC"; then
  expect_record_argv "the child's arguments come back unchanged" "$QUOTE_REC" \
    "$QPROG" "$(winpath "$QUOTE_REC")" wait 'arg with space' plain 'say "hi"' 'trail\' 'back\slash' $'\xC4\xE3\xBA\xC3'
  expect_eq "the child's command line is the configured one, byte for byte" "$(gbk "$Q_CMD")" "$(record_field "$QUOTE_REC" cmdline)"
fi
expect_state "$QUOTE" 4
run_vigil stop_quote -stop "/name:$QUOTE"
expect_stop_accepted stop_quote
expect_state "$QUOTE" 1

# --- lifecycle options: help, bad values, set and show ---
section "lifecycle options"
LOGDEF=$'stdout=\nstderr=\nlogsize=10485760\nlogkeep=5\n'  # the output settings' defaults
run_vigil hx -hx
expect_code hx 0
expect_stdout_begins hx "$BANNER"$'Lifecycle options of a service (with -add, -set; -show lists them)\n'
expect_stderr hx ""
LC=$(svc lc)
LC_CMD="$CHILD_WIN $(winpath "$(rec_path lc)") wait"
# Each bad value: error 13, and nothing installed.
while IFS='|' read -r opt shown expected; do
  run_vigil "bad_$opt" -add "/cmdline:$LC_CMD" "/name:$LC" "/dispname:E2E lc $ID" "-$opt:$shown"
  expect_code "bad_$opt" 13
  expect_stderr "bad_$opt" $'\n[APPLICATION ERROR] 13 :: CSrvApp::Dispatch() - bad value of -'"$opt"': "'"$shown"$'"\n  expected: '"$expected"$'\n  nothing was changed; run with "-hx" for the options.'
  expect_service_gone "$LC"
done <<'EOF'
stoptimeout|5s|milliseconds, 0 to 86400000
restart|sometimes|never, onfailure or always
restartdelay|900,100|FIRST_MS,CAP_MS, 1 to 86400000, FIRST_MS not above CAP_MS
maxrestarts|0,60|COUNT,WINDOW_S, COUNT 1 to 1000, WINDOW_S 1 to 86400
exitcode|yes|no value, on or off
EOF
run_vigil add_lc -add "/cmdline:$LC_CMD" "/name:$LC" "/dispname:E2E lc $ID" -starttype:DemandStart \
  -stoptimeout:3000 -restart:onfailure
expect_code add_lc 0
LC_IMG="\"$VIGIL_WIN\" /RunSrv /cmdline:\"$LC_CMD\" /name:\"$LC\" /typeNum:\"16\" /priNum:\"32\""
read_service_key "$LC"
expect_reg_oneof "$LC" ImagePath "REG_SZ|$LC_IMG /stoptimeout:\"3000\" /restart:\"onfailure\"" \
  "REG_EXPAND_SZ|$LC_IMG /stoptimeout:\"3000\" /restart:\"onfailure\""
run_vigil show_lc -show "/name:$LC"
expect_code show_lc 0
expect_stdout show_lc "$BANNER"$'stoptimeout=3000\nrestart=onfailure\nrestartdelay=1000,60000\nhealthy=60000\nmaxrestarts=10,600\nexitcode=off\n'"$LOGDEF"
run_vigil set_lc -set "/name:$LC" -stoptimeout:0 -restartdelay:500,4000 -exitcode
expect_code set_lc 0
expect_stdout set_lc "$BANNER"$'stoptimeout=0\nrestart=onfailure\nrestartdelay=500,4000\nhealthy=60000\nmaxrestarts=10,600\nexitcode=on\n'"$LOGDEF"
run_vigil show_lc2 -show "/name:$LC"
expect_stdout show_lc2 "$BANNER"$'stoptimeout=0\nrestart=onfailure\nrestartdelay=500,4000\nhealthy=60000\nmaxrestarts=10,600\nexitcode=on\n'"$LOGDEF"
read_service_key "$LC"
expect_reg_oneof "$LC" ImagePath "REG_SZ|$LC_IMG /restart:\"onfailure\" /restartdelay:\"500,4000\" /exitcode:\"on\"" \
  "REG_EXPAND_SZ|$LC_IMG /restart:\"onfailure\" /restartdelay:\"500,4000\" /exitcode:\"on\""
run_vigil set_lc_bad -set "/name:$LC" -healthy:soon
expect_code set_lc_bad 13
run_vigil show_lc3 -show "/name:$LC"
expect_stdout show_lc3 "$BANNER"$'stoptimeout=0\nrestart=onfailure\nrestartdelay=500,4000\nhealthy=60000\nmaxrestarts=10,600\nexitcode=on\n'"$LOGDEF"
# Back to the defaults: the installed command line is the one -add writes without options.
run_vigil set_lc_def -set "/name:$LC" -restart:never -restartdelay:1000,60000 -exitcode:off
expect_code set_lc_def 0
read_service_key "$LC"
expect_reg_oneof "$LC" ImagePath "REG_SZ|$LC_IMG" "REG_EXPAND_SZ|$LC_IMG"
run_vigil show_def -show "/name:$DEF"
expect_stdout show_def "$BANNER"$'stoptimeout=0\nrestart=never\nrestartdelay=1000,60000\nhealthy=60000\nmaxrestarts=10,600\nexitcode=off\n'"$LOGDEF"
run_vigil show_none -show "/name:$(svc none)"
expect_code show_none 4

# --- graceful stop: Ctrl+C to the child, WM_CLOSE to its windows, terminate after the grace period ---
section "graceful stop"
# The window child needs a display driver: without an X display Wine refuses
# to create windows unless its null driver is chosen.
reg_set 'HKCU\Software\Wine\Drivers' Graphics REG_SZ null
# name|child mode|options|starts|least ms|most ms|WM_CLOSE marker
#   starts: the child's starts to wait for before the stop (a restarted child
#   must get the Ctrl+C as the first one does)
while IFS='|' read -r name mode opts starts least most closed; do
  G=$(svc "g$name")
  G_REC=$(rec_path "g$name")
  # shellcheck disable=SC2086  # the options are words
  run_vigil "add_g$name" -add "/cmdline:$CHILD_WIN $(winpath "$G_REC") $mode" "/name:$G" \
    "/dispname:E2E grace $name $ID" -starttype:DemandStart $opts
  expect_code "add_g$name" 0
  run_vigil "start_g$name" -start "/name:$G"
  expect_code "start_g$name" 0
  expect_file_appears "$name: the child runs" "$G_REC"
  for ((i = 0; i < 100; i++)); do  # the record of the last start, its child alive
    [ "$(wc -l <"$G_REC.starts")" -ge "$starts" ] && [ "$(probe alive "$(record_pid "$G_REC")")" = alive ] && break
    sleep 0.1
  done
  expect_eq "$name: the child's starts before the stop" "$starts" "$(wc -l <"$G_REC.starts")"
  expect_state "$G" 4
  G_SVC_PID=$PROBE_PID
  out=$(probe stopwatch "$G" 20000)
  ms=$(sed -n 's/.*ms=\([0-9]*\).*/\1/p' <<<"$out")
  cps=$(sed -n 's/.*checkpoints=\([0-9]*\).*/\1/p' <<<"$out")
  expect_eq "$name: the stop completes" "1" "$(sed -n 's/.*state=\([0-9]*\).*/\1/p' <<<"$out")"
  expect_eq "$name: the child's Ctrl+C handler ran" "type=0" "$(head -n1 "$G_REC.ctrlc" 2>/dev/null | tr -d '\r')"
  [ "${ms:-0}" -ge "$least" ] && [ "${ms:-0}" -lt "$most" ] && e2e_pass ||
    e2e_fail "$name: stop took ${ms:-?} ms, expected $least..$most"
  expect_eq "$name: the child has ended" "gone" "$(probe waitgone "$(record_pid "$G_REC")" 5000)"
  expect_eq "$name: the service process has ended" "gone" "$(probe waitgone "${G_SVC_PID:-0}" 10000)"
  if [ "$mode" = ignore ]; then
    [ "${cps:-0}" -ge 2 ] && e2e_pass || e2e_fail "$name: the checkpoint did not rise ($out)"
  fi
  if [ "$closed" = yes ]; then
    expect_eq "$name: the child's window got WM_CLOSE" "WM_CLOSE" "$(tr -d '\r' <"$G_REC.closed" 2>/dev/null)"
  fi
done <<'EOF'
ctrlc|ctrlc 400 0|-stoptimeout:5000|1|400|2500|no
ignore|ignore|-stoptimeout:1500|1|1500|3500|no
window|window|-stoptimeout:10000|1|500|5000|yes
restarted|ctrlc 0 0 300|-stoptimeout:5000 -restart:onfailure -restartdelay:100,100|2|0|2500|no
EOF

# --- the process tree: no grandchild outlives a stop, nor vigil being killed ---
section "process tree"
TREE=$(svc tree)
TREE_REC=$(rec_path tree)
run_vigil add_tree -add "/cmdline:$CHILD_WIN $(winpath "$TREE_REC") grandchild" "/name:$TREE" \
  "/dispname:E2E tree $ID" -starttype:DemandStart
for how in stop kill; do
  rm -f "$TREE_REC" "$TREE_REC.gc"
  run_vigil "start_tree_$how" -start "/name:$TREE"
  expect_file_appears "the grandchild runs ($how)" "$TREE_REC.gc"
  expect_state "$TREE" 4
  TREE_PID=$PROBE_PID
  if [ "$how" = stop ]; then
    run_vigil stop_tree -stop "/name:$TREE"
    expect_stop_accepted stop_tree
  else
    "$W" taskkill /F /PID "$TREE_PID" >/dev/null 2>&1 </dev/null
    expect_eq "vigil is killed" "gone" "$(probe waitgone "$TREE_PID" 10000)"
  fi
  expect_eq "the child is gone after $how" "gone" "$(probe waitgone "$(record_pid "$TREE_REC")" 10000)"
  expect_eq "the grandchild is gone after $how" "gone" "$(probe waitgone "$(record_pid "$TREE_REC.gc")" 10000)"
done

# --- restart on failure, its delays, the limit, the exit code ---
section "restart"
# Gaps between the starts of a child that runs RUN ms each time, against the expected delays.
expect_gaps() {
  local desc=$1 file=$2 run=$3; shift 3
  local -a t
  mapfile -t t < <(tr -d '\r' <"$file" 2>/dev/null)
  expect_eq "$desc: starts" "$(($# + 1))" "${#t[@]}"
  local i=0 d gap
  for d in "$@"; do
    [ $((i + 1)) -lt ${#t[@]} ] || break
    gap=$((t[i + 1] - t[i] - run))
    [ "$gap" -ge "$d" ] && [ "$gap" -lt $((d + 400)) ] && e2e_pass ||
      e2e_fail "$desc: restart $((i + 1)) came after ${gap} ms, expected a delay of $d ms"
    i=$((i + 1))
  done
}
RS=$(svc rs)
RS_REC=$(rec_path rs)
run_vigil add_rs -add "/cmdline:$CHILD_WIN $(winpath "$RS_REC") exit 100 3" "/name:$RS" "/dispname:E2E rs $ID" \
  -starttype:DemandStart -restart:onfailure -restartdelay:200,800 -maxrestarts:4,60 -exitcode
run_vigil start_rs -start "/name:$RS"
expect_code start_rs 0
expect_file_appears "the restarting child runs" "$RS_REC"
expect_state "$RS" 1
expect_eq "the given-up service reports a service-specific error" "1066 3" "$PROBE_EXIT $(probe waitstate "$RS" 1 1000 | sed -n 's/.*svccode=\([0-9]*\).*/\1/p')"
expect_gaps "doubling delays up to the cap, then give up" "$RS_REC.starts" 100 200 400 800 800
SCQ=$("$W" sc query "$RS" 2>&1 </dev/null | tr -d '\r')
grep -Eq 'WIN32_EXIT_CODE +: 1066 ' <<<"$SCQ" && grep -Eq 'SERVICE_EXIT_CODE +: 3 ' <<<"$SCQ" && e2e_pass ||
  { e2e_fail "sc query shows the child's exit code"; sed 's/^/  | /' <<<"$SCQ"; }

HL=$(svc hl)
HL_REC=$(rec_path hl)
run_vigil add_hl -add "/cmdline:$CHILD_WIN $(winpath "$HL_REC") exit 700 5" "/name:$HL" "/dispname:E2E hl $ID" \
  -starttype:DemandStart -restart:always -restartdelay:300,3000 -healthy:500 -maxrestarts:3,60
run_vigil start_hl -start "/name:$HL"
expect_file_appears "the healthy child runs" "$HL_REC"
expect_state "$HL" 1
expect_eq "without -exitcode the stop reports 0" "0" "$PROBE_EXIT"
expect_gaps "a healthy run sets the delay back" "$HL_REC.starts" 700 300 300 300

NR=$(svc nr)
NR_REC=$(rec_path nr)
run_vigil add_nr -add "/cmdline:$CHILD_WIN $(winpath "$NR_REC") wait" "/name:$NR" "/dispname:E2E nr $ID" \
  -starttype:DemandStart -restart:always -restartdelay:100,100
run_vigil start_nr -start "/name:$NR"
expect_file_appears "the child runs" "$NR_REC"
expect_state "$NR" 4
run_vigil stop_nr -stop "/name:$NR"
expect_stop_accepted stop_nr
expect_state "$NR" 1
sleep 0.5
expect_eq "no restart after a stop" "1" "$(wc -l <"$NR_REC.starts")"

for s in "$LC" "$(svc gctrlc)" "$(svc gignore)" "$(svc gwindow)" "$(svc grestarted)" "$TREE" "$RS" "$HL" "$NR"; do
  "$W" sc stop "$s" >/dev/null 2>&1 </dev/null
  run_vigil "remove_$s" -remove "/name:$s"
  expect_code "remove_$s" 0
done

# --- output capture: lines kept whole and in order across rotations ---
section "output capture"
# The lines "line NNNNNN <GBK> 0123456789abcdef" the child writes, FROM to TO, every STEP-th.
child_lines() { local i; for ((i = $1; i <= $2; i += $3)); do printf 'line %06d \xC4\xE3\xBA\xC3 0123456789abcdef\n' "$i"; done; }
# name|options|count
while IFS='|' read -r name opts count; do
  O=$(svc "o$name")
  O_DIR="$WORK/logs_$name"
  mkdir -p "$O_DIR"
  O_ARGS=()
  for o in $opts; do  # @ stands for the log directory
    case $o in
      *@*) O_ARGS+=("${o%%@*}$(winpath "$O_DIR")\\${o#*@}") ;;
      *) O_ARGS+=("$o") ;;
    esac
  done
  run_vigil "add_o$name" -add "/cmdline:$CHILD_WIN $(winpath "$(rec_path "o$name")") lines $count" "/name:$O" \
    "/dispname:E2E out $name $ID" -starttype:DemandStart "${O_ARGS[@]}"
  expect_code "add_o$name" 0
  run_vigil "start_o$name" -start "/name:$O"
  expect_file_appears "$name: the writing child runs" "$(rec_path "o$name")"
  expect_state "$O" 1
  case $name in
    rotated)
      # Oldest first: all.log.N ... all.log.1, all.log.
      files=$(cd "$O_DIR" && ls all.log.* | sort -t. -k3,3nr; echo all.log)
      n=$(ls "$O_DIR" | wc -l)
      [ "$n" -ge 6 ] && e2e_pass || e2e_fail "$name: only $n log files, expected several rotations"
      (cd "$O_DIR" && cat $files) >"$WORK/o_all.txt"
      grep -av ' vigil: ' "$WORK/o_all.txt" >"$WORK/o_lines.txt"
      child_lines 1 "$count" 1 >"$WORK/o_want.txt"
      cmp -s "$WORK/o_want.txt" "$WORK/o_lines.txt" && e2e_pass ||
        e2e_fail "$name: the child's lines are not all there once, in order ($(diff "$WORK/o_want.txt" "$WORK/o_lines.txt" | head -3))"
      big=$(cd "$O_DIR" && for f in $files; do stat -c %s "$f"; done | sort -n | tail -1)
      [ "$big" -le 4096 ] && e2e_pass || e2e_fail "$name: a log of $big bytes, above the limit"
      expect_eq "$name: vigil's start line comes first" "vigil: started" "$(head -n1 "$WORK/o_all.txt" | cut -d' ' -f3-4 | tr -d '\r')"
      expect_eq "$name: vigil's exit line comes last" "vigil: exited with code 0" "$(tail -n1 "$WORK/o_all.txt" | cut -d' ' -f3- | tr -d '\r')"
      ;;
    kept)
      expect_eq "$name: the kept files" "all.log all.log.1 all.log.2" "$(cd "$O_DIR" && ls | sort | tr '\n' ' ' | sed 's/ $//')"
      (cd "$O_DIR" && cat all.log.2 all.log.1 all.log) | grep -av ' vigil: ' >"$WORK/o_kept.txt"
      first=$(head -n1 "$WORK/o_kept.txt" | cut -d' ' -f2)
      child_lines "$((10#$first))" "$count" 1 >"$WORK/o_kept_want.txt"
      cmp -s "$WORK/o_kept_want.txt" "$WORK/o_kept.txt" && e2e_pass || e2e_fail "$name: the newest lines are not all there in order"
      ;;
    split)
      grep -av ' vigil: ' "$O_DIR/out.log" >"$WORK/o_out.txt"
      child_lines 1 "$count" 2 >"$WORK/o_out_want.txt"
      cmp -s "$WORK/o_out_want.txt" "$WORK/o_out.txt" && e2e_pass || e2e_fail "$name: standard output's lines"
      child_lines 2 "$count" 2 >"$WORK/o_err_want.txt"
      cmp -s "$WORK/o_err_want.txt" "$O_DIR/err.log" && e2e_pass || e2e_fail "$name: standard error's lines, and nothing else"
      ;;
  esac
  run_vigil "remove_o$name" -remove "/name:$O"
done <<'EOF'
rotated|-stdout:@all.log -stderr:@all.log -logsize:4096 -logkeep:30|1000
kept|-stdout:@all.log -stderr:@all.log -logsize:4096 -logkeep:2|1000
split|-stdout:@out.log -stderr:@err.log|300
EOF

# --- failures 7 and 10, whose reports end with the system's error text ---
section "failures 7 and 10"
DIS=$(svc dis)
run_vigil add_dis -add "/cmdline:$CHILD_WIN $(winpath "$(rec_path dis)") wait" "/name:$DIS" \
  "/dispname:E2E disabled $ID" -starttype:Disabled
expect_code add_dis 0
run_vigil start_dis -start "/name:$DIS"
expect_code start_dis 10
expect_stdout start_dis "$BANNER"
sys_error_text 1058  # ERROR_SERVICE_DISABLED
expect_stderr start_dis $'\n[APPLICATION ERROR] 10 :: CSrvApp::_StartSrv() - unable start the service.\n  service name = '"$DIS"$'\n  error number = 1058\n  error description = '"$ERRTEXT"
expect_eq "the disabled service's child never ran" "no" "$([ -e "$(rec_path dis)" ] && echo yes || echo no)"

run_vigil add_bad -add "/cmdline:$CHILD_WIN" "/name:vge2e_bad\\name_$ID" "/dispname:E2E bad $ID"
expect_code add_bad 7
expect_stdout add_bad "$BANNER"
sys_error_text 123  # ERROR_INVALID_NAME
expect_stderr add_bad $'\n[APPLICATION ERROR] 7 :: CSrvApp::_InstallSrv() - error create service\n  error number = 123\n  error description = '"$ERRTEXT"

# --- remove ---
section "remove"
for s in "$FULL" "$DEF" "$RUN" "$EXIT" "$MISS" "$QUOTE" "$DIS"; do
  run_vigil "remove_$s" -remove "/name:$s"
  expect_code "remove_$s" 0
  expect_stdout "remove_$s" "$BANNER"
  expect_stderr "remove_$s" ""
  expect_service_gone "$s"
done

# --- failure 4: no such service ---
section "failure 4"
NONE=$(svc none)
for action in Remove Start Stop; do
  lower=$(printf '%s' "$action" | tr 'A-Z' 'a-z')
  run_vigil "${lower}_none" "-$lower" "/name:$NONE"
  expect_code "${lower}_none" 4
  expect_stdout "${lower}_none" "$BANNER"
  expect_stderr "${lower}_none" $'\n[APPLICATION ERROR] 4 :: CSrvApp::_'"$action"$'Srv() - service dose not exist.\n  servcie name = '"$NONE"
done

# --- failure 12: the service start action typed at a console ---
section "failure 12"
run_vigil runsrv /RunSrv "/cmdline:$CHILD_WIN" "/name:$NONE"
expect_code runsrv 12
expect_stdout runsrv "$BANNER"
expect_stderr runsrv $'\n[APPLICATION ERROR] 12 :: this service can only start by Windows System.\nfor more infomation, please run this program with "-h" option.'

# --- group listing ---
section "listgrp"
GROUP_KEY='HKLM\SYSTEM\CurrentControlSet\Control\ServiceGroupOrder'
save_reg_value "$GROUP_KEY" List
# The third name is Chinese: the listing must print it in the ANSI code page (GBK).
reg_set "$GROUP_KEY" List REG_MULTI_SZ 'E2E-A\0E2E-B\0你好'
run_vigil listgrp -listgrp
expect_code listgrp 0
expect_stdout listgrp "$BANNER"$'\nE2E-A\nE2E-B\n\xC4\xE3\xBA\xC3\n'
expect_stderr listgrp ""
reg_set "$GROUP_KEY" List REG_SZ 'E2E-A'
run_vigil listgrp_sz -listgrp
expect_code listgrp_sz 0
expect_stdout listgrp_sz "$BANNER"$'\n'
# The listing opens the key with create rights: a missing key comes back empty.
"$W" reg delete "$GROUP_KEY" /f >/dev/null 2>&1 </dev/null
expect_eq "the group key is gone before the listing" "no" \
  "$("$W" reg query "$GROUP_KEY" >/dev/null 2>&1 </dev/null && echo yes || echo no)"
run_vigil listgrp_nokey -listgrp
expect_code listgrp_nokey 0
expect_stdout listgrp_nokey "$BANNER"$'\n'
expect_stderr listgrp_nokey ""
expect_eq "the listing creates the missing group key" "yes" \
  "$("$W" reg query "$GROUP_KEY" >/dev/null 2>&1 </dev/null && echo yes || echo no)"
restore_reg_value

e2e_summary
exit $?
