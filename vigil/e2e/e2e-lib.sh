# Shared by run-e2e.sh and bench-services.sh: arguments, the Wine session,
# running programs inside it, and the checks with their report.
# shellcheck shell=bash

E2E_CHECKS=0
E2E_FAILS=0
E2E_REST=()
E2E_FRESH=0
E2E_SAVED_KEY=""
declare -A E2E_REG=()

# The rule line of the banner: 71 equals signs.
E2E_RULE=$(printf '=%.0s' $(seq 71))
BANNER=$'\n'"$E2E_RULE"$'\n  Vigil Ver 1.0.0.3\n'"$E2E_RULE"$'\n'

e2e_parse_args() {
  W="" PREFIX="" BIN="" VIGIL="" WORK=""
  while [ $# -gt 0 ]; do
    case $1 in
      --wine-run) W=$2; shift 2 ;;
      --prefix) PREFIX=$2; shift 2 ;;
      --bin) BIN=$2; shift 2 ;;
      --vigil) VIGIL=$2; shift 2 ;;
      --work) WORK=$2; shift 2 ;;
      --fresh-prefix) E2E_FRESH=1; shift ;;
      *) E2E_REST+=("$1"); shift ;;
    esac
  done
  if [ -z "$W" ] || [ -z "$PREFIX" ] || [ -z "$BIN" ] || [ -z "$VIGIL" ] || [ -z "$WORK" ]; then
    echo "usage: $0 --wine-run <wine-run.sh> --prefix <dir> --bin <dir> --vigil <vigil.exe> --work <dir> [--fresh-prefix]" >&2
    return 1
  fi
  VIGIL_WIN=$(winpath "$VIGIL")
}

# A Unix path as Windows programs see it: Wine's drive Z: is the Unix root.
winpath() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# Starts the run's Wine session: the prefix (made on first use by wine-run.sh)
# and a persistent server, so the many short programs below start quickly.
e2e_start() {
  export KIVO_WINEPREFIX=$PREFIX WINEPREFIX=$PREFIX
  case $WORK in /|"") echo "refusing work dir '$WORK'" >&2; return 1 ;; esac
  rm -rf "$WORK" && mkdir -p "$WORK" || return 1
  if [ "$E2E_FRESH" = 1 ] && [ -f "$PREFIX/system.reg" ]; then
    # A run starts from a newly made prefix, as the build's other Wine tests do.
    wineserver -k >/dev/null 2>&1
    rm -rf "$PREFIX"
  fi
  "$W" cmd /c exit >/dev/null 2>&1 </dev/null
  wineserver -p >/dev/null 2>&1 </dev/null
  e2e_remove_test_services
  return 0
}

e2e_finish() {
  e2e_remove_test_services
  restore_reg_value
  wineserver -k >/dev/null 2>&1
}

# Services left by this or an aborted earlier run (names vge2e_* and vgbench_*).
e2e_remove_test_services() {
  local s
  for s in $("$W" reg query 'HKLM\System\CurrentControlSet\Services' 2>/dev/null </dev/null | tr -d '\r' |
             sed -n 's/^.*\\Services\\\(vg\(e2e\|bench\)_[^\\]*\)$/\1/p'); do
    "$W" sc stop "$s" >/dev/null 2>&1 </dev/null
    "$W" sc delete "$s" >/dev/null 2>&1 </dev/null
  done
}

section() { echo "== $*"; }

# run_win TAG program args...: runs a Windows program, its output kept in
# WORK/TAG.out/.err; a program that hangs is ended after two minutes.
run_win() {
  local tag=$1; shift
  timeout -k 5 120 "$W" "$@" >"$WORK/$tag.out" 2>"$WORK/$tag.err" </dev/null
}

# run_vigil TAG args...: runs vigil.exe by its Windows path (so the installed
# command line names it that way) through exitcode.exe, which writes the full
# exit code to WORK/TAG.code.
run_vigil() {
  local tag=$1; shift
  rm -f "$WORK/$tag.code"
  run_win "$tag" "$BIN/exitcode.exe" --to "$(winpath "$WORK/$tag.code")" "$VIGIL_WIN" "$@"
}

e2e_pass() { E2E_CHECKS=$((E2E_CHECKS + 1)); }
e2e_fail() {
  E2E_CHECKS=$((E2E_CHECKS + 1))
  E2E_FAILS=$((E2E_FAILS + 1))
  echo "FAIL: $*"
}

expect_eq() {
  local desc=$1 want=$2 got=$3
  if [ "$want" = "$got" ]; then
    e2e_pass
  else
    e2e_fail "$desc"
    echo "  expected: [$want]"
    echo "  got:      [$got]"
  fi
}

expect_code() {
  local tag=$1 want=$2 got
  got=$(tr -d '\r\n' <"$WORK/$tag.code" 2>/dev/null)
  expect_eq "$tag: exit code" "$want" "${got:-none}"
  [ "$want" = "$got" ] || show_output "$tag"
}

show_output() {
  echo "  --- stdout of $1:"; sed 's/^/  | /' "$WORK/$1.out" | head -20
  echo "  --- stderr of $1:"; sed 's/^/  | /' "$WORK/$1.err" | head -20
  echo
}

# Compares a file's bytes with a text. The texts are written with "\n".
expect_bytes() {
  local desc=$1 file=$2 want=$3 mode=${4:-all}
  local wantfile="$file.want"
  printf '%s' "$want" >"$wantfile"
  local ok=1
  if [ "$mode" = begins ]; then
    cmp -s "$wantfile" <(head -c "$(stat -c %s "$wantfile")" "$file") || ok=0
  else
    cmp -s "$wantfile" "$file" || ok=0
  fi
  if [ $ok = 1 ]; then
    e2e_pass
  else
    e2e_fail "$desc"
    echo "  expected bytes:"; od -c "$wantfile" | head -12 | sed 's/^/    /'
    echo "  got bytes:"; od -c "$file" | head -12 | sed 's/^/    /'
  fi
}

expect_stdout() { expect_bytes "$1: standard output" "$WORK/$1.out" "$2"; }
expect_stdout_begins() { expect_bytes "$1: standard output" "$WORK/$1.out" "$2" begins; }
expect_stderr() { expect_bytes "$1: standard error" "$WORK/$1.err" "$2"; }

# A stop request is accepted silently. Wine quirk: the dispatcher may return as
# soon as the service reports stopped, so the request's own reply can fail
# with 109 (broken pipe) although the stop was carried out; that shows as
# report 9 with error number 109 and is accepted here.
expect_stop_accepted() {
  local tag=$1 code
  code=$(tr -d '\r\n' <"$WORK/$tag.code" 2>/dev/null)
  if [ "$code" = 9 ] && grep -aq 'error number = 109' "$WORK/$tag.err"; then
    echo "  note: $tag hit Wine's stop-reply race (error 109)"
    e2e_pass
    return
  fi
  expect_code "$tag" 0
  expect_stderr "$tag" ""
}

expect_file_appears() {
  local desc=$1 file=$2 i
  for ((i = 0; i < 300; i++)); do
    if [ -f "$file" ]; then
      e2e_pass
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "$desc: $file never appeared"
  return 1
}

record_field() { sed -n "s/^$2=//p" "$1" 2>/dev/null | tr -d '\r'; }
record_pid() { record_field "$1" pid; }

# The child's record holds argc and one argv[i] line per argument.
expect_record() {
  local desc=$1 file=$2; shift 2
  local want i=0 got
  want="argc=$#"$'\n'
  for a in "$@"; do
    want+="argv[$i]=$a"$'\n'
    i=$((i + 1))
  done
  got=$(sed -n '/^argc=/,/^cmdline=/{/^cmdline=/!p}' "$file" 2>/dev/null)$'\n'
  expect_eq "$desc" "$want" "$got"
}
expect_record_argv() { expect_record "$@"; }

# A UTF-8 text in the programs' ANSI code page (936, GBK); reg prints in it too.
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }

# The text that standard Windows argument splitting turns back into $1 when it
# stands between double quotes: every run of backslashes before a quote or the
# end is doubled, and each quote gets a backslash.
escape_arg() {
  local s=$1 out="" slashes=0 c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    if [ "$c" = '\' ]; then
      slashes=$((slashes + 1))
      continue
    fi
    if [ "$c" = '"' ]; then
      out+=$(printf '%*s' $((2 * slashes + 1)) '' | tr ' ' '\\')'"'
    else
      out+=$(printf '%*s' "$slashes" '' | tr ' ' '\\')$c
    fi
    slashes=0
  done
  out+=$(printf '%*s' $((2 * slashes)) '' | tr ' ' '\\')
  printf '%s' "$out"
}

# Sets ERRTEXT to the system's text for an error code, line end included,
# exactly as FormatMessageA gives it to the programs here.
sys_error_text() {
  run_win "errtext_$1" "$BIN/e2e-probe.exe" errtext "$1"
  ERRTEXT=$(cat "$WORK/errtext_$1.out"; printf x)
  ERRTEXT=${ERRTEXT%x}
}

probe() { timeout -k 5 120 "$W" "$BIN/e2e-probe.exe" "$@" 2>&1 </dev/null | tr -d '\r'; }

# Waits for a service state; sets PROBE_STATE, PROBE_EXIT and PROBE_PID.
expect_state() {
  local svc=$1 want=$2 out
  out=$(probe waitstate "$svc" "$want" 30000)
  PROBE_STATE=$(sed -n 's/.*state=\([0-9]*\).*/\1/p' <<<"$out")
  PROBE_EXIT=$(sed -n 's/.*exit=\([0-9]*\).*/\1/p' <<<"$out")
  PROBE_PID=$(sed -n 's/.*pid=\([0-9]*\).*/\1/p' <<<"$out")
  expect_eq "$svc reaches state $want" "$want" "${PROBE_STATE:-$out}"
}

expect_sc_state() {
  local desc=$1 svc=$2 word=$3 out
  out=$("$W" sc query "$svc" 2>&1 </dev/null | tr -d '\r')
  if grep -Eq "STATE +: [0-9]+ +$word\$" <<<"$out"; then
    e2e_pass
  else
    e2e_fail "$desc"
    sed 's/^/  | /' <<<"$out"
  fi
}

# Reads a service's registry key once; values are then checked by expect_reg.
read_service_key() {
  local svc=$1 line rest name type value
  local file="$WORK/reg_$svc.txt"
  "$W" reg query "HKLM\\System\\CurrentControlSet\\Services\\$svc" </dev/null 2>&1 | tr -d '\r' >"$file"
  while IFS= read -r line; do
    [[ $line == "    "* ]] || continue
    rest=${line#    }
    name=${rest%%    *}
    rest=${rest#"$name"}
    rest=${rest#    }
    type=${rest%%    *}
    value=${rest#"$type"}
    value=${value#    }
    E2E_REG["$svc|$name"]="$type|$value"
  done <"$file"
}

expect_reg_oneof() {
  local svc=$1 name=$2; shift 2
  local got=${E2E_REG["$svc|$name"]:-absent} w
  for w in "$@"; do
    if [ "$got" = "$w" ]; then
      e2e_pass
      return
    fi
  done
  e2e_fail "registry value $name of $svc"
  echo "  expected one of: $*"
  echo "  got: [$got]"
}
expect_reg() { expect_reg_oneof "$1" "$2" "$3"; }

expect_no_text() {
  local desc=$1 text=$2; shift 2
  if grep -aqF -- "$text" "$@" 2>/dev/null; then
    e2e_fail "$desc"
  else
    e2e_pass
  fi
}

expect_service_gone() {
  if "$W" reg query "HKLM\\System\\CurrentControlSet\\Services\\$1" >/dev/null 2>&1 </dev/null; then
    e2e_fail "service $1 is registered, expected none"
  else
    e2e_pass
  fi
}

reg_set() {
  "$W" reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1 </dev/null ||
    e2e_fail "reg add $1 $2"
}

# Keeps one registry value (REG_MULTI_SZ or REG_SZ, as reg prints it) to put back at the end.
save_reg_value() {
  local out line
  E2E_SAVED_KEY=$1 E2E_SAVED_NAME=$2 E2E_SAVED_TYPE="" E2E_SAVED_DATA=""
  out=$("$W" reg query "$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r')
  line=$(grep -aE "^    $2    " <<<"$out")
  if [ -n "$line" ]; then
    line=${line#    "$2"    }
    E2E_SAVED_TYPE=${line%%    *}
    E2E_SAVED_DATA=${line#"$E2E_SAVED_TYPE"}
    E2E_SAVED_DATA=${E2E_SAVED_DATA#    }
  fi
}

restore_reg_value() {
  [ -n "$E2E_SAVED_KEY" ] || return 0
  if [ -n "$E2E_SAVED_TYPE" ]; then
    "$W" reg add "$E2E_SAVED_KEY" /v "$E2E_SAVED_NAME" /t "$E2E_SAVED_TYPE" /d "$E2E_SAVED_DATA" /f >/dev/null 2>&1 </dev/null
  else
    "$W" reg delete "$E2E_SAVED_KEY" /v "$E2E_SAVED_NAME" /f >/dev/null 2>&1 </dev/null
  fi
  E2E_SAVED_KEY=""
}

e2e_summary() {
  echo "== $E2E_CHECKS checks, $E2E_FAILS failed"
  [ "$E2E_FAILS" = 0 ]
}
