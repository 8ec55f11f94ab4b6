#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent and non-interactive: packages already present are left alone,
# and the package lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  qt6-base-dev libfontconfig-dev fonts-wqy-microhei
  libcurl4-openssl-dev ca-certificates openssl libssl-dev
  libicu-dev libre2-dev libpcre2-dev
  xdg-utils python3
  nodejs
  dpkg-dev lintian appstream desktop-file-utils
  transmission-daemon transmission-cli iproute2
  g++-mingw-w64-x86-64 googletest wine wine64 xvfb locales nsis
  librsvg2-bin icoutils xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The Windows tests run under Wine once with the Chinese locale (ANSI page
# 936) and once with the US one (ANSI page 1252).
locales_present() {
  local have
  have=$(locale -a 2>/dev/null)
  grep -qix 'zh_CN.utf8' <<<"$have" && grep -qix 'en_US.utf8' <<<"$have"
}
make_locales() {
  locales_present && return 0
  echo "install-deps: generating the zh_CN.UTF-8 and en_US.UTF-8 locales"
  $sudo sed -i -E 's/^# *(zh_CN.UTF-8 UTF-8|en_US.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  grep -qx 'en_US.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'en_US.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
make_locales

# The torrent client is here for the hand-off test, which starts a private
# one on loopback. Its package enables a system-wide service that would
# talk to the whole swarm; on a machine run by systemd it is stopped and
# left disabled.
if [[ " ${missing[*]} " == *" transmission-daemon "* ]] &&
  [ -d /run/systemd/system ]; then
  $sudo systemctl disable --now transmission-daemon.service || true
fi
