#!/usr/bin/env bash
# Checks the resources of the Windows program (read with icoutils' wrestool,
# without running it): an icon with a 32x32 and a 48x48 image, both 32-bit;
# a manifest that asks for common controls 6 and per-monitor DPI awareness;
# version information 1.0.
#   app/program_resources_test.sh <velk-seed-finder.exe>
set -euo pipefail
exe=$1
fail() { echo "program_resources_test: $*" >&2; exit 1; }

icons=$(wrestool -x -t 14 "$exe" | icotool -l -)
echo "$icons"
for size in 32 48; do
  grep -q -- "--width=$size --height=$size --bit-depth=32" <<<"$icons" ||
    fail "no ${size}x${size} 32-bit image in the icon"
done

manifest=$(wrestool -x --raw -t 24 "$exe" | tr -d '\0')
grep -q 'name="Microsoft.Windows.Common-Controls"' <<<"$manifest" &&
  grep -q 'version="6.0.0.0"' <<<"$manifest" ||
  fail "the manifest asks for no common controls 6"
grep -q '>PerMonitorV2<' <<<"$manifest" ||
  fail "the manifest asks for no per-monitor DPI awareness"

wrestool -x --raw -t 16 "$exe" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("program_resources_test: no fixed version information")
file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, at + 8)
print(f"file version {file_ms >> 16}.{file_ms & 0xFFFF}.{file_ls >> 16}.{file_ls & 0xFFFF}")
if (file_ms, file_ls, product_ms, product_ls) != (0x10000, 0, 0x10000, 0):
    sys.exit("program_resources_test: the version is not 1.0")
if "ProductVersion\0001.0\0".encode("utf-16-le") not in data:
    sys.exit("program_resources_test: no product version text 1.0")
'
echo "program_resources_test: icon, manifest and version as expected"
