#!/bin/bash
# Checks that a shared object defines exactly the given dynamic symbols
# (functions and data; the linker's own markers are ignored).
#   check_so_exports.sh LIB NAME...
lib=$1; shift
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtDdBbRrVvWwi]$/ {print $3}' | sed 's/@.*//' | sort -u)
want=$(printf '%s\n' "$@" | sort -u)
if [ "$have" != "$want" ]; then
  echo "exports of $lib differ (< expected, > found):"
  diff <(echo "$want") <(echo "$have") 2>/dev/null || { echo "expected:"; echo "$want"; echo "found:"; echo "$have"; }
  exit 1
fi
echo "exports of $(basename "$lib") as expected"
