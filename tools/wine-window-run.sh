#!/usr/bin/env bash
# Runs a Windows program that opens a window under Wine, on a private X
# server that has no screen of its own and takes no network connections:
#   tools/wine-window-run.sh PREFIX PROGRAM ARGS...
#
# CTest puts this in front of the Windows build's window tests (and the
# screenshot tool uses it). The bundled demo site runs beside the program
# on 127.0.0.1, and the program finds its host in VELK_DEMO_HOST. PREFIX is
# a Wine prefix of its own, used by one window program at a time (the tests
# take a CTest resource lock): once the program ends, whatever it left
# running in the prefix is stopped, so the next program starts on a fresh
# X server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${VELK_WINDOW_RUN_INNER:-}" ]; then
  export VELK_WINDOW_RUN_INNER=1
  # xvfb-run picks a free display number and gives the server the screen.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
unset VELK_WINDOW_RUN_INNER
prefix=$1

log=$(mktemp)
python3 "$here/../demo/serve.py" --port 0 >"$log" &
site=$!
finish() {
  kill "$site" 2>/dev/null || true
  rm -f "$log"
  if [ -f "$prefix/system.reg" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  fi
}
trap finish EXIT
for _ in $(seq 100); do
  grep -q '^serving on' "$log" && break
  sleep 0.1
done
host=$(sed -n 's/^serving on //p' "$log")
[ -n "$host" ] || { echo "wine-window-run: the demo site did not start" >&2; exit 1; }
export VELK_DEMO_HOST=$host

# The private X server has no window manager: Wine places and frames the
# windows itself instead of waiting for one (which costs seconds per
# window). Set once per prefix.
if [ ! -f "$prefix.unmanaged" ]; then
  "$here/wine-run.sh" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' \
    /v Managed /t REG_SZ /d N /f >/dev/null
  touch "$prefix.unmanaged"
fi
# VELK_WINE_DPI gives the screen another DPI than 96 (144 is the 150 % of
# Windows' display settings); a prefix keeps the DPI it was given first.
if [ -n "${VELK_WINE_DPI:-}" ] && [ ! -f "$prefix.dpi" ]; then
  "$here/wine-run.sh" "$prefix" reg add 'HKCU\Control Panel\Desktop' \
    /v LogPixels /t REG_DWORD /d "$VELK_WINE_DPI" /f >/dev/null
  echo "$VELK_WINE_DPI" >"$prefix.dpi"
fi

status=0
"$here/wine-run.sh" "$@" || status=$?
exit $status
