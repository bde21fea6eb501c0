#!/bin/sh
# Checks that a shared library exports exactly the given function names.
#   check-so-exports.sh LIBRARY NAME...
lib=$1; shift
actual=$(nm -D --defined-only "$lib" | awk '$2 == "T" || $2 == "W" || $2 == "i" { print $3 }' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $lib differ from the expected set:"
  printf '%s\n' "$expected" > /tmp/expected.$$
  printf '%s\n' "$actual" | diff /tmp/expected.$$ - 
  rm -f /tmp/expected.$$
  exit 1
fi
# No exported data either.
data=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[BDGRSV]$/ && $3 !~ /^_/ { print $3 }')
if [ -n "$data" ]; then echo "unexpected exported data: $data"; exit 1; fi
echo "exports of $(basename "$lib") as expected"
