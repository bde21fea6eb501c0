#!/bin/bash
# The Linux archive as a user gets it: made from this build's install tree,
# unpacked into an empty folder, then used from there only:
#  - its files are exactly those of files-linux.txt;
#  - the jars' manifests carry the release;
#  - a program configured with find_package(Kivo) (CMAKE_PREFIX_PATH = the
#    folder) and one built with pkg-config link the libraries; the first runs
#    a call on the simulated phone boxes (driver and ubox-ctl from simulator/)
#    and sends a message to the simulated modem (modem-sim from simulator/);
#  - the telephony console runs its phone-box scenario from the jars and
#    libraries, and telvane.jar reaches libTelvane.so through JNA.
#
#   check-linux-package.sh SOURCE_DIR BUILD_DIR WORK_DIR VERSION
set -uo pipefail
src=$1 build=$2 work=$3 version=$4

mkdir -p "$work"
work=$(cd "$work" && pwd)
. "$src/packaging/tests/package-lib.sh"
unpack_archive "$src" "$build" "$work" "kivo-$version-linux-x86_64" tar.gz "$src/packaging/tests/files-linux.txt" "$version"

check_jar_manifests "$top/share/java" "$version"
check "libKivoCore.so links to the versioned file" test "$(readlink -f "$top/lib/libKivoCore.so")" = "$top/lib/libKivoCore.so.$version"

# The consumer project, configured against the unpacked folder only.
cmake -S "$src/packaging/tests/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$top" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/consumer-configure.log" 2>&1 \
  && cmake --build "$work/consumer" >"$work/consumer-build.log" 2>&1
check "consumer configured with find_package(Kivo) and built" test -x "$work/consumer/kivo-consumer"
check "find_package found the unpacked folder" grep -q "Kivo $version from $top/lib/cmake/Kivo" "$work/consumer-configure.log"
pc() { PKG_CONFIG_PATH=$top/lib/pkgconfig pkg-config "$@"; }
check "pkg-config: kivocore and telvane $version" test "$(pc --modversion kivocore telvane | sort -u)" = "$version"
check "pkg-config: a program links" \
  cc -o "$work/consumer-pc" "$src/packaging/tests/consumer/consumer.c" $(pc --cflags --libs kivocore telvane)

# The simulated modem from the archive, on a pseudo-terminal.
sock=$(mktemp -d /tmp/kivo-package.XXXXXX)
"$top/simulator/modem-sim" --log "$work/modem.log" --control "$sock/modem.ctl" >"$work/modem-path.txt" 2>"$work/modem-err.txt" &
modem=$!
cleanup() { kill "$modem" 2>/dev/null; wait "$modem" 2>/dev/null; rm -rf "$sock"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/modem-path.txt" ] && break; sleep 0.1; done
tty=$(head -n 1 "$work/modem-path.txt")
check "modem-sim started from simulator/" test -n "$tty"

if [ -x "$work/consumer/kivo-consumer" ]; then
  (cd "$work" && env -u UBOX_SIM_BOXES -u UBOX_SIM_SCRIPT UBOX_SIM_CONTROL="$sock/ubox.sock" \
     LD_LIBRARY_PATH="$top/simulator" "$work/consumer/kivo-consumer" "$top/simulator/ubox-ctl" "$work" "$tty" \
     >"$work/consumer-run.log" 2>&1)
  rc=$?
  grep -aE '^(ok  |FAIL|Telvane|kivo_start|recording|consumer)' "$work/consumer-run.log"
  check "consumer: a call on the simulated driver and a message on the simulated modem" test "$rc" -eq 0
  check "consumer: Telvane's version text unchanged" grep -qx "Telvane GetVerInfo: 4.04-08.05.20" "$work/consumer-run.log"
  check "modem-sim received the consumer's message" grep -aq '^SUBMIT .*text=Hello from an installed Kivo$' "$work/modem.log"
fi

# Java from the unpacked jars and libraries (JNA from the system).
jna=${KIVO_JNA_JAR:-/usr/share/java/jna.jar}
jars=$top/share/java
cp="$jars/telephony-console.jar:$jars/telvane.jar:$jars/telvane-sim.jar:$jars/kivo.jar:$jna"
(cd "$work" && env -u UBOX_SIM_BOXES UBOX_SIM_CONTROL="$sock/console.sock" LD_LIBRARY_PATH="$top/simulator" \
   UBOX_SIM_SCRIPT="$top/simulator/scripts/console-demo.ubox" UBOX_SIM_BOXES="101:sn=20260101;102:sn=20260102" \
   java -Djava.library.path="$top/lib" -Djna.library.path="$top/lib" -cp "$cp" com.qmx.demo.TelephonyConsole \
     --skip-modem --ubox-ctl "$top/simulator/ubox-ctl" --work "$work/console" \
   </dev/null 2>"$work/console-view.txt" >"$work/console-trace.log")
rc=$?
grep -E '^(OK|FAIL) |scenario finished' "$work/console-view.txt"
check "console: phone-box scenario from the archive's jars and libraries" test "$rc" -eq 0
check "console: all steps as expected" grep -q "scenario finished: all " "$work/console-view.txt"
version_text=$(cd "$work" && java -Djna.library.path="$top/lib" -cp "$jars/telvane.jar:$jna" \
  "$src/packaging/tests/TelvaneVersion.java" 2>&1)
echo "telvane.jar: $version_text"
check "telvane.jar loads libTelvane.so from lib/" test "$version_text" = "4.04-08.05.20"

[ "$fail" -eq 0 ] && echo "package check passed" || echo "package check FAILED (files in $work)"
exit "$fail"
