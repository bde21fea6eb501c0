#!/bin/bash
# Tells which calling convention a 32-bit phonic_ubox.dll uses, from its code:
# a __stdcall function removes its arguments on return ("ret $0x8"), a C one
# leaves them to the caller ("ret"). Works on DLLs that export by ordinal only.
#   ubox-callconv.sh OBJDUMP DLL [STDCALL_DEF [EXPECTED]]
# STDCALL_DEF (default: phonic_ubox_stdcall.def next to this folder) gives each
# entry point's argument bytes. Prints one line per entry point and a verdict,
# "convention: C" or "convention: STDCALL"; exit status 1 when the code does
# not tell (or tells both), an entry point removes other than its bytes, or
# the verdict is not EXPECTED (C or STDCALL) when that is given.
set -u
objdump=$1 dll=$2
def=${3:-$(dirname "$0")/../phonic_ubox_stdcall.def}
expected=${4:-}
dump=$(LC_ALL=C "$objdump" -p "$dll") || { echo "objdump failed on $dll"; exit 1; }
base=$(printf '%s\n' "$dump" | awk '$1 == "ImageBase" { print $2; exit }')
[ -n "$base" ] || { echo "$dll: no ImageBase"; exit 1; }
c=0 std=0 bad=0
while read -r ordinal bytes; do
  # "[   0] +base[   1] 14b0 Export RVA"
  rva=$(printf '%s\n' "$dump" | awk -v o="$ordinal" '
    /Export Address Table --/ { on = 1; next }
    on && /^$/ { on = 0 }
    on && /Export RVA/ { s = $0; sub(/.*\+base\[ */, "", s); split(s, f, /[] ]+/); if (f[1] == o) print f[2] }')
  if [ -z "$rva" ]; then echo "ordinal $ordinal: not exported"; bad=1; continue; fi
  start=$((0x$base + 0x$rva))
  # The first return or unconditional jump from the entry on. A jump (a tail
  # call, or a branch) tells nothing; other entry points usually do.
  end=$(LC_ALL=C "$objdump" -d --no-show-raw-insn --start-address=$start --stop-address=$((start + 256)) "$dll" |
        awk -F'\t' 'NF >= 2 && $2 ~ /^(ret|jmp)/ { print $2; exit }')
  case $end in
    ret*'$0x'*) n=$((${end##*\$})) ;;
    ret*) n=0 ;;
    *) echo "ordinal $ordinal: ends in '${end:-?}', tells nothing"; continue ;;
  esac
  if [ "$bytes" = 0 ]; then
    echo "ordinal $ordinal: no arguments, tells nothing"
  elif [ $n = 0 ]; then
    echo "ordinal $ordinal: ret, C"; c=$((c + 1))
  elif [ $n = "$bytes" ]; then
    echo "ordinal $ordinal: ret \$$n, STDCALL"; std=$((std + 1))
  else
    echo "ordinal $ordinal: removes $n bytes of arguments, the header gives it $bytes"; bad=1
  fi
done < <(awk '/^phonic_ubox_[0-9]+@[0-9]+ +@[0-9]+/ { split($1, n, "@"); sub(/@/, "", $2); print $2, n[2] }' "$def")
verdict=undetermined
if [ $bad = 0 ] && [ $c -gt 0 ] && [ $std = 0 ]; then verdict=C; fi
if [ $bad = 0 ] && [ $std -gt 0 ] && [ $c = 0 ]; then verdict=STDCALL; fi
echo "convention: $verdict"
[ $verdict != undetermined ] || exit 1
if [ -n "$expected" ] && [ "$verdict" != "$expected" ]; then echo "expected $expected"; exit 1; fi
exit 0
