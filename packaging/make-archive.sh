#!/bin/bash
# Installs one configured and built tree into a staging folder and packs that
# install tree into the build's archive with CPack (ZIP for Windows, TGZ for
# Linux; name, generator and top folder from <build>/CPackConfig.cmake).
#
#   packaging/make-archive.sh BUILD_DIR OUT_DIR
#
# Builds nothing: build the target kivo_release (or everything) first. Prints
# the archive's path as its last line. The staging folder is OUT_DIR/stage.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

[ -f "$build/CPackConfig.cmake" ] || { echo "make-archive: $build has no CPackConfig.cmake" >&2; exit 1; }
rm -rf "$out/stage" "$out/_CPack_Packages"
cmake --install "$build" --prefix "$out/stage" --strip >"$out/install.log"
# The install tree as it is: no second install by CPack.
cpack --config "$build/CPackConfig.cmake" -B "$out" \
      -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$out/stage;." >"$out/cpack.log"
archive=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$out/cpack.log" | tail -n 1)
[ -n "$archive" ] && [ -f "$archive" ] || { cat "$out/cpack.log" >&2; echo "make-archive: no archive made" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
echo "$archive"
