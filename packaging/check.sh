#!/usr/bin/env bash
# The package check of the test command, on an existing build of the demo
# site's host (127.0.0.1:8936):
#
#   packaging/check.sh BUILD_DIR
#
#   1. builds the .deb from that build (tools/package.sh);
#   2. lints it: lintian (no error, no warning that is not overridden with
#      its reason), desktop-file-validate on its desktop entry and
#      appstreamcli (offline) on its store metadata, as shipped;
#   3. installs it with apt-get, so that its dependencies resolve;
#   4. runs the installed program offscreen for one search on the demo
#      site, driven through its window (packaging/installed_run.cpp);
#   5. purges it and checks that none of its files, nor anything else named
#      after it, is left.
# Needs root (or sudo) for apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: packaging/check.sh BUILD_DIR}
package=velk-seed-finder
demo_host=127.0.0.1
demo_port=8936

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
apt() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -q \
    -o DPkg::Lock::Timeout=600 "$@"
}
scratch=$(mktemp -d)
demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Files named after the program in the system's folders (the test run's
# own build folders are elsewhere).
named_files() {
  find /usr /etc /var/lib/dpkg/info /var/cache/apt/archives /opt \
    \( -iname "*${package}*" -o -iname '*velk*' \) -print 2>/dev/null | sort
}

# --- 1. Build ---
deb=$(./tools/package.sh "$demo_host:$demo_port" "$build" | tail -n 1)
deb=$(realpath "$deb")
echo "package: $deb"

# --- 2. Lint ---
lint=0
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || lint=$?
grep -v 'root privileges' "$scratch/lintian.log" || true
[ "$lint" -eq 0 ] || { echo "lintian reports an error or a warning"; exit 1; }
dpkg-deb -x "$deb" "$scratch/tree"
desktop-file-validate "$scratch/tree/usr/share/applications/$package.desktop"
metainfo=("$scratch"/tree/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}"

# --- 3. Install ---
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
  echo "$package is installed already (an earlier run stopped?); purging"
  apt purge "$package" >/dev/null
fi
before=$(named_files)
apt install "$deb" >"$scratch/apt.log" || { cat "$scratch/apt.log"; exit 1; }
dpkg-query -L "$package" | sort >"$scratch/owned"
[ -x /usr/bin/$package ] || { echo "/usr/bin/$package not installed"; exit 1; }

# --- 4. Run ---
python3 demo/serve.py --port "$demo_port" >"$scratch/demo.log" 2>&1 &
demo_pid=$!
for _ in $(seq 100); do
  grep -q '^serving on' "$scratch/demo.log" && break
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^serving on' "$scratch/demo.log" ||
  { echo "the demo site did not start on port $demo_port"; cat "$scratch/demo.log"; exit 1; }
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
  LD_PRELOAD="$(realpath "$build/packaging/libvelk_installed_run.so")" \
  VELK_RUN_KEYWORD=ABC-123 VELK_RUN_REPORT="$scratch/report" \
  timeout 60 /usr/bin/$package >"$scratch/run.log" 2>&1 || status=$?
kill "$demo_pid" 2>/dev/null || true
demo_pid=""
echo "installed program: exit $status; the window showed:"
cat "$scratch/report" 2>/dev/null || true
[ "$status" -eq 0 ] || { cat "$scratch/run.log"; exit 1; }
expected=$'rows=3\n数量:3\n状态:搜索完成.\n进度：'
[ "$(cat "$scratch/report")" = "$expected" ] ||
  { echo "the installed program did not show the demo search's three rows"; exit 1; }

# --- 5. Purge, and nothing left ---
apt purge "$package" >"$scratch/apt.log" || { cat "$scratch/apt.log"; exit 1; }
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
  echo "$package is still installed after the purge"
  exit 1
fi
left=0
while read -r path; do
  # Folders the system shares (/usr/share/icons/...) stay; nothing of ours.
  if [ -e "$path" ] && { [ ! -d "$path" ] || [[ "$path" == *"$package"* ]]; }; then
    echo "left behind: $path"
    left=1
  fi
done <"$scratch/owned"
after=$(named_files)
if [ "$before" != "$after" ]; then
  echo "files named after the program differ from before the install:"
  diff <(echo "$before") <(echo "$after") || true
  left=1
fi
[ "$left" -eq 0 ] || exit 1
echo "package check: built, linted, installed, searched, purged; nothing left"
