#!/bin/bash
# Builds the three release archives from scratch-able build trees:
#   build/packages/kivo-<version>-linux-x86_64.tar.gz   (preset linux-release)
#   build/packages/kivo-<version>-windows-x64.zip       (preset mingw-x64)
#   build/packages/kivo-<version>-windows-x86.zip       (preset mingw-i686)
# Each preset's tree (build/package-<preset>) is configured, only what the
# archive holds is built (target kivo_release), installed into a staging
# folder and packed with CPack (packaging/make-archive.sh). The two Windows
# archives must hold the same files; that is checked at the end.
#
#   scripts/package-all.sh                      set up prerequisites, build, pack
#   KIVO_PACKAGE_PRESETS="mingw-x64" scripts/package-all.sh        a subset
#   KIVO_PACKAGE_BUILD_linux_release=build/mine ...                another tree for a preset
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/setup.sh

presets=${KIVO_PACKAGE_PRESETS:-"linux-release mingw-x64 mingw-i686"}
jobs=${KIVO_JOBS:-2}
out=$root/build/packages
mkdir -p "$out"
logdir=$root/build/logs
mkdir -p "$logdir"

made=()
for preset in $presets; do
  var=KIVO_PACKAGE_BUILD_${preset//-/_}
  dir=${!var:-$root/build/package-$preset}
  echo "=== $preset: configure and build in $dir"
  log=$logdir/package-$preset.log
  if ! cmake --preset "$preset" -B "$dir" >"$log" 2>&1 ||
     ! cmake --build "$dir" --target kivo_release -j "$jobs" >>"$log" 2>&1; then
    grep -E 'error|Error' "$log" | head -n 30
    echo "package-all: $preset failed, see $log"
    exit 1
  fi
  archive=$(packaging/make-archive.sh "$dir" "$dir/package" | tail -n 1)
  cp "$archive" "$out/"
  made+=("$out/$(basename "$archive")")
  echo "    $out/$(basename "$archive")"
done

# Both Windows archives hold the same files.
list() { unzip -Z1 "$1" | sed 's|^[^/]*/||' | grep -v '/$' | sort; }
x64=$(printf '%s\n' "${made[@]}" | grep -- '-windows-x64\.zip$' || true)
x86=$(printf '%s\n' "${made[@]}" | grep -- '-windows-x86\.zip$' || true)
if [ -n "$x64" ] && [ -n "$x86" ]; then
  if ! diff <(list "$x64") <(list "$x86"); then
    echo "package-all: the x64 and x86 archives hold different files"
    exit 1
  fi
  echo "=== the x64 and x86 archives hold the same files"
fi
echo "=== archives in build/packages:"
ls -l "${made[@]}"
