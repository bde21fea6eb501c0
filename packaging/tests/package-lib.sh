# Shared by the archive checks (sourced): a fresh work folder, the step
# reporter, and the archive made from a build tree and unpacked.

# check <description> <command...>: runs the command, reports ok or FAIL.
fail=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

# unpack_archive SOURCE BUILD WORK NAME EXT FILE_LIST VERSION: makes BUILD's
# archive in WORK/out, checks it is NAME.EXT, unpacks it into the empty
# WORK/unpacked, sets top to its top folder NAME, and compares its files and
# links with FILE_LIST (@VERSION@ and @MAJOR@ replaced). Exits on failure to
# make or unpack it.
unpack_archive() {
  local src=$1 build=$2 work=$3 name=$4 ext=$5 list=$6 version=$7 archive
  rm -rf "$work"
  mkdir -p "$work/unpacked"
  archive=$("$src/packaging/make-archive.sh" "$build" "$work/out" | tail -n 1) || { echo "FAIL archive not made"; exit 1; }
  echo "archive: $archive"
  check "archive named after the release" test "$(basename "$archive")" = "$name.$ext"
  case $ext in
    zip) unzip -q "$archive" -d "$work/unpacked" ;;
    *) tar -xzf "$archive" -C "$work/unpacked" ;;
  esac || { echo "FAIL unpacking"; exit 1; }
  top=$work/unpacked/$name
  [ -d "$top" ] || { echo "FAIL no top folder $name"; ls "$work/unpacked"; exit 1; }
  sed -e "s/@VERSION@/$version/g" -e "s/@MAJOR@/${version%%.*}/g" "$list" | sort >"$work/files-expected.txt"
  (cd "$top" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/files-found.txt"
  check "files of the archive as listed in $(basename "$list")" diff "$work/files-expected.txt" "$work/files-found.txt"
}

# check_jar_manifests DIR VERSION: every jar in DIR carries the release's
# manifest entries (packaging/jar-manifest.mf.in).
check_jar_manifests() {
  local dir=$1 version=$2 jar mf
  for jar in "$dir"/*.jar; do
    mf=$(unzip -p "$jar" META-INF/MANIFEST.MF | tr -d '\r')
    check "$(basename "$jar") manifest: Implementation-Version $version" grep -qx "Implementation-Version: $version" <<<"$mf"
    check "$(basename "$jar") manifest: Implementation-Title" grep -q '^Implementation-Title: .' <<<"$mf"
    check "$(basename "$jar") manifest: Automatic-Module-Name" grep -q '^Automatic-Module-Name: com\.qmx\.' <<<"$mf"
  done
}
