#!/usr/bin/env bash
# Runs a Windows program under Wine: tools/wine-run.sh PREFIX PROGRAM ARGS...
#
# CTest puts this in front of every test program of the Windows build.
# PREFIX is a Wine prefix of that build folder; it is made on first use
# (wineboot -i, once, under a lock so that parallel tests wait for it).
# Wine prints no debug channels and needs no display for these programs.
# The ANSI code page the programs see follows LC_ALL (zh_CN.UTF-8 gives 936,
# en_US.UTF-8 gives 1252).
set -euo pipefail
prefix=$1
shift

wine=$(command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
if [ -z "$wine" ]; then wine=$(command -v wine); fi

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    # wineboot returns before the prefix is written out.
    WINEPREFIX=$prefix "$(dirname "$wine")/wineserver" -w 2>/dev/null ||
      wineserver -w
  fi
) 9>"$prefix.lock"

exec "$wine" "$@"
