#!/usr/bin/env bash
# The release gate, exactly as CI runs it (.ci/run): the format and layer
# checks, a normal build and every test, the Debian package of that build
# (built, linted, installed, one search, purged), the Windows build
# (mingw-w64) and its tests under Wine with the ANSI code pages 936 and
# 1252, an ASan+UBSan build and every test again, and every fuzz target from
# its seed corpus. docs/testing.md gives the stages and the reasons behind
# their settings.
#
# Each stage ends with one line "=== <stage>: passed (<seconds> s) ===";
# the last lines are the ctest summaries.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

fuzz_runs=${VELK_FUZZ_RUNS:-20000}
gate_start=$(date +%s)
stage_start=$gate_start
closing=()

begin() {
  printf '\n=== %s ===\n' "$*"
  stage_start=$(date +%s)
}
passed() {
  local line
  line="=== $1: passed ($(( $(date +%s) - stage_start )) s) ==="
  echo "$line"
  closing+=("$line")
}

begin "install and format check"
./tools/install-deps.sh
./tools/check-format.sh
./tools/check-layers.sh
passed "install and format check"

begin "normal build and all tests"
cmake -S . -B build/release -G Ninja -DVELK_WERROR=ON
cmake --build build/release -j2
ctest --test-dir build/release --output-on-failure -j2 |
  tee "$logs/release.log"
passed "normal build and all tests"

begin "package: build, lint, install, search, purge"
./packaging/check.sh build/release
passed "package: build, lint, install, search, purge"

begin "Windows build and tests under Wine"
# Wine's ANSI code page follows LC_ALL; each run states the page it
# expects, and a test checks it.
cmake --preset windows
cmake --build build/windows -j2
LC_ALL=zh_CN.UTF-8 VELK_EXPECT_ACP=936 \
  ctest --test-dir build/windows --output-on-failure -j2 |
  tee "$logs/windows-936.log"
LC_ALL=en_US.UTF-8 VELK_EXPECT_ACP=1252 \
  ctest --test-dir build/windows --output-on-failure -j2 |
  tee "$logs/windows-1252.log"
passed "Windows build and tests under Wine"

begin "ASan+UBSan build and all tests"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELK_WERROR=ON \
  -DVELK_SANITIZE=ON -DVELK_QT=ON -DVELK_BENCH=OFF
cmake --build build/asan -j2
asan=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=$asan \
  ctest --test-dir build/asan --output-on-failure -j2 -LE 'hostile|memory' |
  tee "$logs/asan.log"
# The hostile-site suite and the fetch's memory test (label "memory")
# measure resident memory: they run without ASan's quarantine and with
# freed pages handed back at once, and the suite's duration bound widened
# threefold (docs/testing.md says why).
ASAN_OPTIONS=$asan:quarantine_size_mb=0:thread_local_quarantine_size_kb=0:allocator_release_to_os_interval_ms=0 \
VELK_TEST_TIME_SCALE=3 \
  ctest --test-dir build/asan --output-on-failure -L 'hostile|memory' |
  tee "$logs/asan-hostile.log"
passed "ASan+UBSan build and all tests"

begin "fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DVELK_WERROR=ON \
  -DVELK_FUZZ=ON -DVELK_QT=OFF -DVELK_BENCH=OFF -DVELK_TESTS=OFF
cmake --build build/fuzz -j2
shopt -s nullglob
fuzzers=(build/fuzz/fuzzers/*)
[ ${#fuzzers[@]} -gt 0 ] || { echo "no fuzz targets built"; exit 1; }
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  seeds="$root/fuzz/corpus/$name"
  # Every target starts from a checked-in corpus of example inputs.
  [ -d "$seeds" ] || { echo "$name: no seed corpus in fuzz/corpus/$name"; exit 1; }
  scratch=$(mktemp -d)
  echo "--- $name: $fuzz_runs runs from $(ls "$seeds" | wc -l) seeds"
  # New inputs go to the scratch folder first; the seed corpus stays as
  # checked in.
  "$fuzzer" -runs="$fuzz_runs" -max_len=4096 -timeout=10 \
    -print_final_stats=1 "$scratch" "$seeds" 2>"$scratch.log" ||
    { tail -n 60 "$scratch.log"; exit 1; }
  grep -E 'stat::number_of_executed_units' "$scratch.log" || true
  rm -rf "$scratch" "$scratch.log"
done
passed "fuzz targets (${#fuzzers[@]} targets, $fuzz_runs runs each)"

printf '\n=== release gate passed in %d s ===\n' $(( $(date +%s) - gate_start ))
printf '%s\n' "${closing[@]}"
echo "normal build:"
grep -E '^[0-9]+% tests passed|^Total Test time' "$logs/release.log"
echo "Windows build under Wine, ANSI page 936:"
grep -E '^[0-9]+% tests passed|^Total Test time' "$logs/windows-936.log"
echo "Windows build under Wine, ANSI page 1252:"
grep -E '^[0-9]+% tests passed|^Total Test time' "$logs/windows-1252.log"
echo "ASan+UBSan build:"
grep -E '^[0-9]+% tests passed|^Total Test time' "$logs/asan.log"
echo "ASan+UBSan build, hostile-site suite (no quarantine):"
grep -E '^[0-9]+% tests passed|^Total Test time' "$logs/asan-hostile.log"
