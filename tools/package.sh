#!/usr/bin/env bash
# Builds the Debian package of the program for one search site:
#
#   tools/package.sh HOST[:PORT] [BUILD_DIR]
#
# HOST is the search site the program will ask (a build constant). The
# package for the bundled demo site is built with 127.0.0.1:8936; a package
# for real use is built with the real site's host. Without BUILD_DIR the
# program is built in a Release build of its own (build/package); with it,
# an existing build is reused (the test command packages its own build).
# Prints the path of the .deb, which lands in <build>/deb/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then
  echo "usage: tools/package.sh HOST[:PORT] [BUILD_DIR]" >&2
  exit 2
fi
host=$1
build=${2:-build/package}

./tools/install-deps.sh >&2
if [ $# -eq 2 ]; then
  cmake -S . -B "$build" -DSEARCH_HOST="$host" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >&2
else
  # Debian's build flags, hardening included (fortified functions, read-only
  # relocations bound at start).
  CPPFLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
  CXXFLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
  LDFLAGS=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
  export CXXFLAGS="$CPPFLAGS $CXXFLAGS" CFLAGS="$CPPFLAGS $CXXFLAGS" LDFLAGS
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELK_TESTS=OFF -DVELK_BENCH=OFF -DSEARCH_HOST="$host" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >&2
fi
# Only what the package holds; CPack installs it without building the rest.
cmake --build "$build" -j2 --target velk-seed-finder velk_icons \
  velk_package_docs >&2
rm -rf "$build/deb"
cpack --config "$build/CPackConfig.cmake" -B "$build/deb" >&2
rm -rf "$build/deb/_CPack_Packages"
ls "$build"/deb/velk-seed-finder_*.deb
