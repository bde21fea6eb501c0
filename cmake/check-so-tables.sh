#!/bin/bash
# Checks a Linux shared library's dynamic symbol tables: it defines exactly the
# given functions and data (the linker's own markers aside) and, with --needs,
# it needs that library and takes exactly the listed functions of the given
# prefix from it.
#
#   check-so-tables.sh LIBRARY [--export NAME]... [--needs LIB.so --import-prefix P [--import NAME]...]
set -u
lib=$1; shift
exports=() imports=() needs="" prefix=""
while [ $# -gt 0 ]; do
  case $1 in
    --export) exports+=("$2"); shift 2 ;;
    --import) imports+=("$2"); shift 2 ;;
    --needs) needs=$2; shift 2 ;;
    --import-prefix) prefix=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

fail=0
# Functions (T, W, i) and data (D, B, R, V, u); absolute markers (A) are the linker's.
have=$(nm -D --defined-only "$lib" | awk 'NF >= 3 && $2 ~ /^[TtWwiDdBbRrVvu]$/ {print $3}' | sed 's/@.*//' | sort -u)
want=$(printf '%s\n' "${exports[@]}" | sed '/^$/d' | sort -u)
if [ "$have" != "$want" ]; then
  echo "exports of $lib differ (< expected, > found):"
  diff <(echo "$want") <(echo "$have")
  fail=1
fi
if [ -n "$needs" ]; then
  if ! readelf -d "$lib" | grep -qF "[$needs]"; then
    echo "$lib does not need $needs"; fail=1
  fi
  have=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | grep "^$prefix" | sort -u)
  want=$(printf '%s\n' "${imports[@]}" | sed '/^$/d' | sort -u)
  if [ "$have" != "$want" ]; then
    echo "$prefix* functions taken by $lib differ (< expected, > found):"
    diff <(echo "$want") <(echo "$have")
    fail=1
  fi
fi
[ $fail = 0 ] && echo "exports of $(basename "$lib") as expected"
exit $fail
