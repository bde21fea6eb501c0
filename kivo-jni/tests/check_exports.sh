#!/bin/bash
# Checks that a shared library exports exactly the given dynamic symbols,
# needs libKivoCore.so and, when a list follows "--", takes exactly those
# kivo_* functions from it (no JNI_OnLoad, no other KivoCore call).
#   check_exports.sh LIBRARY SYMBOL... [-- KIVO_FUNCTION...]
set -u
lib=$1; shift
exports=() imports=() seen_sep=0
for a in "$@"; do
  if [ "$a" = "--" ]; then seen_sep=1
  elif [ $seen_sep = 1 ]; then imports+=("$a")
  else exports+=("$a"); fi
done
fail=0
have=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
want=$(printf '%s\n' "${exports[@]}" | sort)
if [ "$have" != "$want" ]; then
  echo "exported symbols of $lib differ (< expected, > found):"
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$have")
  fail=1
fi
if [ $seen_sep = 1 ]; then
  have=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | grep '^kivo_' | sort)
  want=$(printf '%s\n' "${imports[@]}" | sort)
  if [ "$have" != "$want" ]; then
    echo "kivo_* functions used by $lib differ (< expected, > found):"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$have")
    fail=1
  fi
fi
if ! readelf -d "$lib" | grep -q 'NEEDED.*\[libKivoCore\.so\]'; then
  echo "$lib does not need libKivoCore.so"; fail=1
fi
[ $fail = 0 ] && echo "exports of $(basename "$lib") as expected"
exit $fail
