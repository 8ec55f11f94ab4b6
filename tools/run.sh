#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it against the
# bundled demo search site on loopback, on the port the build asks
# (SEARCH_HOST, 127.0.0.1:8936 unless configured otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELK_TESTS=OFF -DVELK_BENCH=OFF
cmake --build build/run

host=$(sed -n 's/^SEARCH_HOST:STRING=//p' build/run/CMakeCache.txt)
case "$host" in
  127.0.0.1:*) ;;
  *) echo "run: the build asks $host, not the demo site on loopback" >&2
     exit 1 ;;
esac

# The demo site runs for as long as the window is open.
python3 demo/serve.py --port "${host##*:}" &
demo_pid=$!
trap 'kill "$demo_pid" 2>/dev/null || true' EXIT
build/run/app/velk-seed-finder
