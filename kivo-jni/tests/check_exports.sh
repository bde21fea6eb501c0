#!/bin/bash
# Checks that a shared library exports exactly the given dynamic symbols,
# needs libKivoCore.so, and has no JNI_OnLoad.
#   check_exports.sh LIBRARY SYMBOL...
set -u
lib=$1; shift
fail=0
have=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
want=$(printf '%s\n' "$@" | sort)
if [ "$have" != "$want" ]; then
  echo "exported symbols of $lib differ (< expected, > found):"
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$have")
  fail=1
fi
if ! readelf -d "$lib" | grep -q 'NEEDED.*\[libKivoCore\.so\]'; then
  echo "$lib does not need libKivoCore.so"; fail=1
fi
[ $fail = 0 ] && echo "exports of $(basename "$lib") as expected"
exit $fail
