#!/bin/bash
# Installs everything the build and the tests need on a fresh Debian 12 machine
# (run as root, or with sudo available). Safe to run again.
set -euo pipefail

SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo

packages=(
  build-essential cmake git pkg-config
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  openjdk-17-jdk-headless junit5 libjna-java
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64
  wine libwbxml2-utils
  locales unzip
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes its ANSI code page from the locale, and only from a generated one:
# zh_CN gives code page 936 (GBK), as on the systems the libraries serve.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$'; then
  $SUDO sed -i -E 's/^# *(zh_CN.UTF-8 UTF-8)/\1/; s/^# *(zh_CN.GBK GBK)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  grep -q '^zh_CN.GBK GBK' /etc/locale.gen || echo 'zh_CN.GBK GBK' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
echo "setup: prerequisites in place"
