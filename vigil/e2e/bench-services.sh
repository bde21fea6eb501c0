#!/bin/bash
# Benchmark under Wine's service manager: how long from a start request until
# the service's child program runs (its record file appears), and from a stop
# request until the service reports stopped, for a service installed by
# vigil.exe and for mini-svc.exe, a minimal service running the same child.
#
#   bench-services.sh --wine-run <wine-run.sh> --prefix <wine prefix> --bin <bin dir>
#                     --vigil <vigil.exe> --work <scratch dir> [repetitions]
#
# The times are taken inside Wine by e2e-probe.exe; the two services take
# turns so that drift in the machine's load hits both alike. Prints the
# median of each and the ratio vigil / mini-svc.
#
# Then the graceful stop: the same vigil service with a grace period
# (-stoptimeout) whose child ends on Ctrl+C at once, against that child being
# terminated (no grace period); prints both medians and their ratio. Beside
# them, Wine's own part, measured without a service (e2e-probe.exe
# ctrlcfloor): the same child started with a console of its own and ended by
# Ctrl+C, against it started without one and terminated. The difference of
# the two differences is what vigil itself adds to a graceful stop.
set -u

. "$(dirname "$0")/e2e-lib.sh"
e2e_parse_args "$@" || exit 2
REPS=${E2E_REST[0]:-15}
case $REPS in '' | *[!0-9]*) echo "repetitions must be a number" >&2; exit 2 ;; esac
e2e_start || exit 1
trap e2e_finish EXIT
trap 'exit 130' INT TERM  # so the EXIT trap still cleans up

ID=$(date +%s)$$
CHILD_WIN=$(winpath "$BIN/e2e-child.exe")
VSVC=vgbench_vigil_$ID
MSVC=vgbench_mini_$ID
VREC=$(winpath "$WORK/vigil.rec")
MREC=$(winpath "$WORK/mini.rec")
GSVC=vgbench_grace_$ID
TSVC=vgbench_term_$ID
GREC=$(winpath "$WORK/grace.rec")
TREC=$(winpath "$WORK/term.rec")
FREC=$(winpath "$WORK/floor.rec")

run_vigil add -add "/cmdline:$CHILD_WIN $VREC wait" "/name:$VSVC" "/dispname:bench vigil $ID" -starttype:DemandStart
if [ "$(tr -d '\r\n' <"$WORK/add.code" 2>/dev/null)" != 0 ]; then
  echo "cannot install the vigil service:" >&2
  cat "$WORK/add.err" >&2
  exit 1
fi
if ! "$W" sc create "$MSVC" binpath= "\"$(winpath "$BIN/mini-svc.exe")\" $CHILD_WIN $MREC wait" \
     start= demand displayname= "bench mini $ID" >/dev/null 2>&1 </dev/null; then
  echo "cannot install the mini-svc service" >&2
  exit 1
fi

for pair in "$GSVC|$GREC|-stoptimeout:10000" "$TSVC|$TREC|-stoptimeout:0"; do
  IFS='|' read -r svcname rec grace <<<"$pair"
  run_vigil "add_$svcname" -add "/cmdline:$CHILD_WIN $rec ctrlc 0 0" "/name:$svcname" "/dispname:bench $svcname" \
    -starttype:DemandStart "$grace"
  if [ "$(tr -d '\r\n' <"$WORK/add_$svcname.code" 2>/dev/null)" != 0 ]; then
    echo "cannot install $svcname:" >&2
    cat "$WORK/add_$svcname.err" >&2
    exit 1
  fi
done

# measure NAME WHAT PROBE-ARGS...: appends the probe's "<ms> <ms>" lines to WORK/NAME.times.
measure() {
  local name=$1 what=$2 out
  shift 2
  if ! out=$("$W" "$BIN/e2e-probe.exe" "$@" 2>&1 </dev/null | tr -d '\r'); then
    echo "$what failed: $out" >&2
    return 1
  fi
  grep -E '^[0-9.]+ [0-9.]+$' <<<"$out" >>"$WORK/$name.times"
}
# bench_once SERVICE RECORD: "start stop" of one start and stop of the service.
bench_once() { measure "$1" "benchmark run of $1" bench "$1" "$2" 1; }
# floor_once: "ctrlc terminate" of Wine alone, to WORK/floor.times.
floor_once() { measure floor "Wine's own Ctrl+C measurement" ctrlcfloor "$CHILD_WIN" "$FREC" 1; }

echo "warming up"
bench_once "$VSVC" "$VREC" && bench_once "$MSVC" "$MREC" || exit 1
bench_once "$GSVC" "$GREC" && bench_once "$TSVC" "$TREC" && floor_once || exit 1
rm -f "$WORK/$VSVC.times" "$WORK/$MSVC.times" "$WORK/$GSVC.times" "$WORK/$TSVC.times" "$WORK/floor.times"
echo "measuring $REPS repetitions each"
for ((i = 0; i < REPS; i++)); do
  bench_once "$VSVC" "$VREC" || exit 1
  bench_once "$MSVC" "$MREC" || exit 1
  bench_once "$GSVC" "$GREC" || exit 1
  bench_once "$TSVC" "$TREC" || exit 1
  floor_once || exit 1
done

median() {  # median of column $2 of file $1
  cut -d' ' -f"$2" "$1" | sort -g | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else printf "%.3f\n", (v[NR/2]+v[NR/2+1])/2}'
}
vs=$(median "$WORK/$VSVC.times" 1) vt=$(median "$WORK/$VSVC.times" 2)
ms=$(median "$WORK/$MSVC.times" 1) mt=$(median "$WORK/$MSVC.times" 2)
printf '\n%-12s %22s %22s\n' "median (ms)" "start -> child runs" "stop -> stopped"
printf '%-12s %22.1f %22.1f\n' vigil "$vs" "$vt"
printf '%-12s %22.1f %22.1f\n' mini-svc "$ms" "$mt"
awk -v a="$vs" -v b="$ms" -v c="$vt" -v d="$mt" \
  'BEGIN {printf "%-12s %22.2f %22.2f\n", "ratio", (b > 0 ? a / b : 0), (d > 0 ? c / d : 0)}'
gt=$(median "$WORK/$GSVC.times" 2) tt=$(median "$WORK/$TSVC.times" 2)
printf '\n%-26s %22s\n' "median (ms)" "stop -> stopped"
printf '%-26s %22.1f\n' "Ctrl+C, child ends" "$gt" "terminated" "$tt"
awk -v a="$gt" -v b="$tt" 'BEGIN {printf "%-26s %22.2f\n", "ratio", (b > 0 ? a / b : 0)}'
fc=$(median "$WORK/floor.times" 1) ft=$(median "$WORK/floor.times" 2)
printf '\n%-26s %22s\n' "Wine alone, median (ms)" "request -> child gone"
printf '%-26s %22.1f\n' "Ctrl+C, child ends" "$fc" "terminated" "$ft"
awk -v g="$gt" -v t="$tt" -v c="$fc" -v f="$ft" 'BEGIN {
  printf "%-26s %22.1f\n", "Wine: Ctrl+C over terminate", c - f
  printf "%-26s %22.1f\n", "vigil: the rest", (g - t) - (c - f)
  printf "%-26s %22.2f\n", "ratio without Wine'"'"'s part", (t > 0 ? (g - (c - f)) / t : 0)
}'
