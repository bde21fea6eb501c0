#!/bin/bash
# Checks that every import of a PE file from one DLL is by ordinal (no name).
#   check_ordinal_imports.sh OBJDUMP FILE DLL
objdump=$1 file=$2 dll=$3
rows=$(LC_ALL=C "$objdump" -p "$file" | awk -v dll="$dll" '
  /DLL Name:/ { cur = tolower($3); next }
  /^[[:space:]]*$/ { cur = ""; next }
  cur == tolower(dll) && /^[[:space:]]*[0-9a-fA-F]+[[:space:]]/ { print }')
if [ -z "$rows" ]; then echo "$file imports nothing from $dll"; exit 1; fi
# An import by ordinal has no member name: objdump shows "<none>".
named=$(printf '%s\n' "$rows" | awk 'NF > 1 && $NF != "<none>"')
if [ -n "$named" ]; then echo "$file imports names from $dll:"; echo "$named"; exit 1; fi
echo "$(basename "$file") imports $(printf '%s\n' "$rows" | wc -l) ordinals from $dll, no names"
