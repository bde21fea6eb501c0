#!/bin/bash
# Checks a PE file's export and import tables as objdump -p prints them.
#   check-pe-tables.sh OBJDUMP FILE [--export NAME]... [--no-named-exports]
#                      [--import-ordinal DLL:ORD]... [--import-name DLL:NAME]...
# --export lists the complete set of named exports expected (order free).
set -u
objdump=$1 file=$2; shift 2
dump=$(LC_ALL=C "$objdump" -p "$file") || { echo "objdump failed on $file"; exit 1; }
fail=0
expected=() no_named=0 ordinals=() names=()
while [ $# -gt 0 ]; do
  case $1 in
    --export) expected+=("$2"); shift 2 ;;
    --no-named-exports) no_named=1; shift ;;
    --import-ordinal) ordinals+=("$2"); shift 2 ;;
    --import-name) names+=("$2"); shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done

# Named exports: the lines under "[Ordinal/Name Pointer] Table".
exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[[:space:]]*\[/{print $NF; next} on && !/^[[:space:]]*\[/{on=0}' | sort)
if [ ${#expected[@]} -gt 0 ]; then
  want=$(printf '%s\n' "${expected[@]}" | sort)
  if [ "$exports" != "$want" ]; then
    echo "named exports of $file differ from the expected set:"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$exports")
    fail=1
  fi
fi
if [ $no_named = 1 ] && [ -n "$exports" ]; then
  echo "$file exports names but must export by ordinal only:"; printf '%s\n' "$exports"; fail=1
fi

# Imports: objdump lists each DLL as "DLL Name: X" followed by rows of
# "<vma> <hint or ordinal> [member name]"; the vma is hex and may begin with a
# letter.
imports_of() {
  printf '%s\n' "$dump" | awk -v dll="$1" '
    /DLL Name:/ { cur = tolower($3); next }
    cur == tolower(dll) && /^[[:space:]]*[0-9a-fA-F]+[[:space:]]+[0-9a-fA-F]+/ { print }'
}
for entry in "${ordinals[@]}"; do
  dll=${entry%%:*} ord=${entry#*:}
  # binutils 2.40 prints an ordinal import as "<vma> <ordinal> <none>", the
  # ordinal in hex for PE32+ and in decimal for PE32; the lookup entry (vma
  # column) holds the ordinal in its low 16 bits either way.
  if ! imports_of "$dll" | awk -v o="$ord" '
      NF==1 && $1==o {f=1}
      $NF=="<none>" { h=tolower(substr($1, length($1)-3)); v=0
                      for (i=1; i<=4; i++) v = v*16 + index("0123456789abcdef", substr(h,i,1)) - 1
                      if (v == o) f=1 }
      END{exit !f}'; then
    echo "$file does not import ordinal $ord (without a name) from $dll"; fail=1
  fi
done
for entry in "${names[@]}"; do
  dll=${entry%%:*} name=${entry#*:}
  if ! imports_of "$dll" | awk -v n="$name" '$NF==n {f=1} END{exit !f}'; then
    echo "$file does not import $name from $dll"; fail=1
  fi
done
[ $fail = 0 ] && echo "PE tables of $(basename "$file") as expected"
exit $fail
