#!/usr/bin/env bash
# Renders the Windows program's window under Wine after a search of the demo
# site, on a private X server, into docs/screenshot-windows.png (the picture
# the README shows beside the Linux one):
#   tools/windows-screenshot.sh [CODE] [OUT.png]
# The ANSI page follows LC_ALL as in the tests (zh_CN.UTF-8 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

code=${1:-ABC-123}
out=${2:-docs/screenshot-windows.png}
export LC_ALL=${LC_ALL:-zh_CN.UTF-8}
cmake --preset windows >/dev/null
cmake --build build/windows --target velk-screenshot

bmp=build/windows/screenshot.bmp
rm -f "$bmp"
# Wine starts the program in the folder it is run from, so the relative
# path reaches the same file.
tools/wine-window-run.sh "$root/build/windows/wine-window" \
  "$root/build/windows/tools/velk-screenshot.exe" "$code" "$bmp"
[ -s "$bmp" ] || { echo "windows-screenshot: no picture" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
# A 24-bit bottom-up BMP to PNG, with the standard library only.
python3 - "$bmp" "$out" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height - 1, -1, -1):
    line = data[offset + y * stride: offset + y * stride + width * 3]
    rgb = bytearray(line)
    rgb[0::3], rgb[2::3] = line[2::3], line[0::3]
    rows.append(b"\0" + bytes(rgb))
def chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body +
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
png = (b"\x89PNG\r\n\x1a\n" +
       chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
open(sys.argv[2], "wb").write(png)
print(f"{sys.argv[2]}: {width}x{height}")
PY
rm -f "$bmp"
