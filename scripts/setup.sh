#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev sqlite3
  unixodbc-dev libsqliteodbc
  nlohmann-json3-dev libxlsxwriter-dev python3-openpyxl
  qt6-base-dev fontconfig fonts-dejavu-core fonts-liberation2
  xvfb xauth openbox x11-utils
  python3 python3-ezdxf
  python3-pil  # turns the pictures of the Win32 dialogs into PNG files
  clang-format
  clang libclang-rt-14-dev
  # The Windows build: the mingw-w64 cross compiler, widl and the system IDL
  # files, and a 32-bit Wine to run its tests.
  g++-mingw-w64-i686-posix mingw-w64-tools libwine-dev wine wine32:i386
  # Wine's own fonts: the dialog font and the symbols of the windows' frames.
  fonts-wine
  libodbc2:i386  # the driver manager Wine's odbc32 hands ODBC calls to
  libsqliteodbc:i386  # and the SQLite ODBC driver it loads there
  nsis  # makensis, which makes the deliverables' installers
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # 32-bit Wine comes from the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
