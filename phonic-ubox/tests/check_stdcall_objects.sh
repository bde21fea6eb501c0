#!/bin/bash
# Checks i686 objects compiled with PHONIC_UBOX_STDCALL against the decorated
# driver .def: the linker names of the entry points must be exactly the .def's.
#   check_stdcall_objects.sh NM DEF ROLE OBJECTS [IMPLIB] [CALLBACK]
#   ROLE driver: OBJECTS (a ;-list) define every entry point of DEF, decorated.
#   ROLE engine: OBJECTS refer to every entry point of DEF, decorated; IMPLIB
#                (made from DEF) defines each of them; a function whose name
#                contains CALLBACK is defined with the callback's decoration
#                (@20: five 4-byte arguments).
set -u
nm=$1 def=$2 role=$3 objects=$4 implib=${5:-} callback=${6:-}
IFS=';' read -r -a objs <<< "$objects"

# "phonic_ubox_1@8 @1 NONAME" -> "_phonic_ubox_1@8" (i686 C names take a leading _).
want=$(awk '/^phonic_ubox_[0-9]+@[0-9]+ +@[0-9]+ +NONAME/ { print "_" $1 }' "$def" | sort)
[ -n "$want" ] || { echo "no decorated entry points in $def"; exit 1; }
fail=0
same() { # what, actual
  if [ "$2" != "$want" ]; then
    echo "$1 differ from $(basename "$def"):"; diff <(printf '%s\n' "$want") <(printf '%s\n' "$2"); fail=1
  fi
}
syms=$(LC_ALL=C "$nm" "${objs[@]}") || { echo "nm failed"; exit 1; }
case $role in
  driver)
    same "entry points defined by the driver objects" \
      "$(printf '%s\n' "$syms" | awk '$2 == "T" && $3 ~ /^_phonic_ubox_[0-9]/ { print $3 }' | sort -u)" ;;
  engine)
    same "entry points the engine objects refer to" \
      "$(printf '%s\n' "$syms" | awk '$1 == "U" && $2 ~ /^_phonic_ubox_[0-9]/ { print $2 }' | sort -u)"
    same "entry points the import library defines" \
      "$(LC_ALL=C "$nm" "$implib" | awk '$2 == "T" && $3 ~ /^_phonic_ubox_[0-9]/ { print $3 }' | sort -u)"
    cb=$(printf '%s\n' "$syms" | awk -v c="$callback" '$2 == "T" && index($3, c) { print $3 }')
    case $cb in
      *@20) ;;
      *) echo "callback $callback not defined as __stdcall with 20 bytes of arguments: '$cb'"; fail=1 ;;
    esac ;;
  *) echo "unknown role $role"; exit 2 ;;
esac
[ $fail = 0 ] && echo "$role objects name the $(printf '%s\n' "$want" | wc -l) entry points as $(basename "$def") does"
exit $fail
