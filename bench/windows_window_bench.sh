#!/usr/bin/env bash
# The window's search in the Windows build under Wine against the Linux
# build, in one run, on the same loopback pages:
#
# - the demo site's 4,000-row page (informative: Wine is not Windows);
# - the 1 MB page of broken row fragments and the 1 MB mixed page of
#   bench/make_pages.py, the hostile pages where the two builds differ by
#   design: Windows matches with the platform's own engine, which
#   backtracks, Linux with its linear-time engine. For each, the time and
#   whether the rows come out; a build that has not finished after
#   VELK_BENCH_LIMIT seconds (default 300) is stopped and counted as not
#   finishing.
#
# Usage: bench/windows_window_bench.sh   (VELK_BENCH_RUNS runs each, default 3)
# Times are wall-clock, the fastest of the runs; the Linux build runs its Qt
# window offscreen, the Windows build on a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${VELK_BENCH_RUNS:-3}
limit=${VELK_BENCH_LIMIT:-300}
export LC_ALL=${LC_ALL:-zh_CN.UTF-8}

cmake --preset windows >/dev/null
cmake --build build/windows --target window_search_probe
cmake -S . -B build/release -G Ninja -DVELK_WERROR=ON >/dev/null
cmake --build build/release --target window_search_probe

scratch=$(mktemp -d)
demo=""
pages=""
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null || true
  [ -n "$pages" ] && kill "$pages" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

wait_for() {  # wait_for LOG PATTERN: the first match's text
  for _ in $(seq 200); do
    grep -qE "$2" "$1" && break
    sleep 0.1
  done
  grep -oE "$2" "$1" | head -n 1
}

python3 demo/serve.py --port 0 >"$scratch/demo.log" &
demo=$!
demo_host=$(wait_for "$scratch/demo.log" '127\.0\.0\.1:[0-9]+')

# The hostile pages as /search/<kind>/ of a plain file server.
declare -A want
for kind in fragments mixed; do
  mkdir -p "$scratch/site/search/$kind"
  want[$kind]=$(python3 bench/make_pages.py --kind "$kind" --size 1000000 \
    --out "$scratch/site/search/$kind/index.html")
done
python3 -u -m http.server --bind 127.0.0.1 --directory "$scratch/site" 0 \
  >"$scratch/pages.log" 2>&1 &
pages=$!
pages_port=$(wait_for "$scratch/pages.log" 'port [0-9]+' | cut -d' ' -f2)
pages_host=127.0.0.1:$pages_port

# probe BUILD HOST CODE: "<ms> <rows>" of the fastest run, or "- -".
probe() {
  local out
  out=$scratch/$1-$3.log
  if [ "$1" = linux ]; then
    QT_QPA_PLATFORM=offscreen timeout "$limit" \
      build/release/tools/window_search_probe "$2" "$3" "$runs" >"$out" 2>&1 || true
  else
    timeout --kill-after=10 "$limit" tools/wine-window-run.sh \
      "$root/build/windows/wine-window" \
      "$root/build/windows/tools/window_search_probe.exe" "$2" "$3" "$runs" \
      >"$out" 2>&1 || true
    WINEPREFIX=$root/build/windows/wine-window wineserver -k 2>/dev/null || true
  fi
  # A Windows program ends its lines with CR LF.
  tr -d '\r' <"$out" |
    sed -n 's/^fastest \([0-9.]*\) ms, \([0-9-]*\) rows$/\1 \2/p' |
    grep . || echo "- -"
}

printf '%-22s %6s %14s %8s %14s %8s\n' page want "Linux ms" rows \
  "Windows ms" rows
declare -A ms rows
for entry in "BIG-4000 $demo_host 4000" "fragments $pages_host ${want[fragments]}" \
             "mixed $pages_host ${want[mixed]}"; do
  read -r code host wanted <<<"$entry"
  read -r ms[linux-$code] rows[linux-$code] < <(probe linux "$host" "$code")
  read -r ms[windows-$code] rows[windows-$code] < <(probe windows "$host" "$code")
  printf '%-22s %6s %14s %8s %14s %8s\n' "$code" "$wanted" \
    "${ms[linux-$code]}" "${rows[linux-$code]}" \
    "${ms[windows-$code]}" "${rows[windows-$code]}"
done
echo "(- : not finished within $limit s)"
echo

for code in BIG-4000 fragments mixed; do
  l=${ms[linux-$code]}
  w=${ms[windows-$code]}
  if [ "$l" != - ] && [ "$w" != - ]; then
    value=$(awk -v w="$w" -v l="$l" 'BEGIN { printf "%.2f", w / l }')
  elif [ "$l" != - ]; then
    value=$(awk -v s="$limit" -v l="$l" 'BEGIN { printf ">%.0f", s * 1000 / l }')
  else
    value=n/a
  fi
  echo "ratio window search of $code, Windows build under Wine / Linux build: $value (target none, for reference)"
done
