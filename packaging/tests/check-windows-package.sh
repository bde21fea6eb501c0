#!/bin/bash
# A Windows archive as a user gets it: made from this build's install tree and
# unpacked into an empty folder.
#  - its files are exactly those of files-windows.txt (the same list for x64
#    and x86, so both archives hold the same files);
#  - the jars' manifests carry the release;
#  - every DLL and program imports only DLLs of the archive or Windows' own
#    (no mingw runtime DLL);
#  - their export and import tables are those of the build's files, which the
#    pe-tables tests check;
#  - each carries the release in its version resource;
#  - with --wine-run (x64): a program built against the archive's import
#    libraries with find_package(Kivo) runs a call on the simulated driver
#    from the unpacked folder under Wine, and vigil.exe -h prints its usage.
#
#   check-windows-package.sh --source DIR --build DIR --work DIR --version X.Y.Z
#                            --arch x64|x86 --objdump OBJDUMP [--wine-run SCRIPT --cc GCC --windres WINDRES]
set -uo pipefail
src="" build="" work="" version="" arch="" objdump="" wine_run="" cc="" windres=""
while [ $# -gt 0 ]; do
  case $1 in
    --source) src=$2 ;; --build) build=$2 ;; --work) work=$2 ;; --version) version=$2 ;;
    --arch) arch=$2 ;; --objdump) objdump=$2 ;; --wine-run) wine_run=$2 ;; --cc) cc=$2 ;;
    --windres) windres=$2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
  shift 2
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
. "$src/packaging/tests/package-lib.sh"
unpack_archive "$src" "$build" "$work" "kivo-$version-windows-$arch" zip "$src/packaging/tests/files-windows.txt" "$version"
check_jar_manifests "$top/lib" "$version"
# JNA is not shipped (Debian's has no Windows part): README.txt names its
# release jar on the class paths.
check "README.txt: java class paths with JNA's release jar" \
  grep -q 'C:\\kivo\\lib\\telvane\.jar;C:\\kivo\\lib\\jna-5\.[0-9]*\.[0-9]*\.jar' "$top/README.txt"

# Windows' own DLLs the product may import; anything else must be in the archive.
system_dlls=" kernel32.dll advapi32.dll msvcrt.dll user32.dll ws2_32.dll shell32.dll ole32.dll
  api-ms-win-core-synch-l1-2-0.dll "
mapfile -t binaries < <(cd "$top" && find . -type f \( -iname '*.dll' -o -iname '*.exe' \) | sed 's|^\./||' | sort)
shipped=" $(for b in "${binaries[@]}"; do basename "$b"; done | tr 'A-Z' 'a-z' | tr '\n' ' ') "
for b in "${binaries[@]}"; do
  ok=1
  for dll in $(LC_ALL=C "$objdump" -p "$top/$b" | awk '/DLL Name:/ {print tolower($3)}'); do
    case $dll in
      libgcc*|libstdc++*|libwinpthread*) echo "     $b imports the mingw runtime $dll"; ok=0; continue ;;
    esac
    if [[ $shipped != *" $dll "* && $system_dlls != *" $dll "* ]]; then
      echo "     $b imports $dll, neither in the archive nor a Windows DLL"; ok=0
    fi
  done
  check "$b imports only the archive's and Windows' DLLs" test "$ok" = 1
done

# Export names and import rows (DLL, hint or ordinal, name) of a PE file.
tables() {
  LC_ALL=C "$objdump" -p "$1" | awk '
    /DLL Name:/ { dll = tolower($3); next }
    /^[[:space:]]*$/ { if (!ex) dll = "" }
    dll != "" && /^[[:space:]]*[0-9a-fA-F]+[[:space:]]+[0-9a-fA-F]+/ { print "import", dll, $2, $NF; next }
    /\[Ordinal\/Name Pointer\] Table/ { ex = 1; next }
    ex && /^[[:space:]]*\[/ { print "export", $NF; next }
    ex { ex = 0 }'
}
for b in "${binaries[@]}"; do
  built=$build/bin/$(basename "$b")
  if [ -f "$built" ]; then
    check "$b: export and import tables as built" diff <(tables "$built") <(tables "$top/$b")
  else
    echo "FAIL $b: no $built to compare with"; fail=1
  fi
  # The VERSIONINFO strings are UTF-16: the key, then its value.
  res=$(strings -a -el "$top/$b")
  check "$b: version resource $version" \
    sh -c 'printf "%s\n" "$1" | grep -A1 -x "ProductVersion" | grep -qx "$2" &&
           printf "%s\n" "$1" | grep -A1 -x "FileVersion" | grep -qx "$2"' _ "$res" "$version"
done

if [ -n "$wine_run" ]; then
  winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
  cmake -S "$src/packaging/tests/consumer" -B "$work/consumer" -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_RC_COMPILER="$windres" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$top" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    >"$work/consumer-configure.log" 2>&1 && cmake --build "$work/consumer" >"$work/consumer-build.log" 2>&1
  check "consumer built against the import libraries with find_package(Kivo)" test -f "$work/consumer/kivo-consumer.exe"
  check "find_package found the unpacked folder" grep -q "Kivo $version from $top/lib/cmake/Kivo" "$work/consumer-configure.log"
  check "consumer links KivoCore.dll and Telvane.dll" \
    sh -c '"$1" -p "$2" | grep -q "DLL Name: KivoCore.dll" && "$1" -p "$2" | grep -q "DLL Name: Telvane.dll"' \
    _ "$objdump" "$work/consumer/kivo-consumer.exe"

  mkdir -p "$work/run"
  # The libraries from bin\, the simulated driver and ubox-ctl from simulator\.
  (cd "$work/run" && env -u UBOX_SIM_BOXES -u UBOX_SIM_SCRIPT \
     WINEPATH="$(winpath "$top/bin");$(winpath "$top/simulator")" \
     UBOX_SIM_CONTROL="\\\\.\\pipe\\kivo-package-$$" \
     "$wine_run" "$work/consumer/kivo-consumer.exe" ubox-ctl.exe . </dev/null 2>&1 | tr -d '\r' >"$work/consumer-run.log")
  grep -aE '^(ok  |FAIL|Telvane|kivo_start|recording|consumer)' "$work/consumer-run.log"
  check "consumer: a call on the simulated driver under Wine" grep -qx "consumer: all steps as expected" "$work/consumer-run.log"
  check "consumer: Telvane's version text unchanged" grep -qx "Telvane GetVerInfo: 4.04-08.05.20" "$work/consumer-run.log"

  (cd "$work/run" && "$wine_run" "$top/bin/vigil.exe" -h </dev/null 2>"$work/vigil-stderr.txt" | tr -d '\r' >"$work/vigil-usage.txt")
  usage=$src/vigil/tests/data/usage.txt
  check "vigil.exe -h: its banner" grep -q "Vigil Ver " "$work/vigil-usage.txt"
  check "vigil.exe -h: the usage of vigil/tests/data/usage.txt" \
    cmp <(tail -c "$(wc -c <"$usage")" "$work/vigil-usage.txt") "$usage"
fi

[ "$fail" -eq 0 ] && echo "package check passed" || echo "package check FAILED (files in $work)"
exit "$fail"
