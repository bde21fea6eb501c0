#!/bin/sh
# Checks that a shared library exports exactly the given symbols (order free).
#   check-so-exports.sh LIBRARY NAME...
lib=$1; shift
have=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort) || exit 1
want=$(printf '%s\n' "$@" | sort)
if [ "$have" != "$want" ]; then
  echo "exports of $lib differ from the expected set (< expected, > found):"
  printf '%s\n' "$want" > "${TMPDIR:-/tmp}/want.$$"
  printf '%s\n' "$have" | diff "${TMPDIR:-/tmp}/want.$$" -
  rm -f "${TMPDIR:-/tmp}/want.$$"
  exit 1
fi
echo "exports of $(basename "$lib") as expected"
