#!/usr/bin/env bash
# Builds the Windows installer and the portable zip of the program for one
# search site, cross-built with mingw-w64:
#
#   tools/package-windows.sh HOST[:PORT] [BUILD_DIR]
#
# HOST is the search site the program will ask (a build constant), as for
# tools/package.sh. Without BUILD_DIR the program is built in a build of its
# own without tests (build/windows-package); with it, that build of the
# windows preset is reused. Prints the paths of the installer and the zip,
# which land in <build>/dist/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
  echo "usage: tools/package-windows.sh HOST[:PORT] [BUILD_DIR]" >&2
  exit 2
fi
host=$1
build=${2:-build/windows-package}

./tools/install-deps.sh >&2
if [ $# -eq 2 ]; then
  cmake --preset windows -B "$build" -DSEARCH_HOST="$host" >&2
else
  cmake --preset windows -B "$build" -DSEARCH_HOST="$host" \
    -DVELK_TESTS=OFF >&2
fi
cmake --build "$build" -j2 --target windows_packages >&2
ls "$build"/dist/velk-seed-finder-*-setup.exe \
  "$build"/dist/velk-seed-finder-*-windows-x64.zip
