#!/bin/bash
# Checks that a PE file imports from exactly the given DLLs (case ignored).
#   check_dlls.sh OBJDUMP FILE DLL...
set -u
objdump=$1 file=$2; shift 2
have=$(LC_ALL=C "$objdump" -p "$file" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
want=$(printf '%s\n' "$@" | tr 'A-Z' 'a-z' | sort -u)
if [ "$have" != "$want" ]; then
  echo "imported DLLs of $file differ from the expected set:"
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$have")
  exit 1
fi
echo "$(basename "$file") imports only: $(echo $have)"
