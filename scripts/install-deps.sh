#!/usr/bin/env bash
# Installs what Znakovnik needs to build, run and be tested on Debian 12.
# Usage: scripts/install-deps.sh [run|test]   (default: test, which is a superset of run)
set -euo pipefail
what=${1:-test}

build_pkgs=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev fonts-dejavu-core fonts-liberation2)
run_pkgs=(xvfb openbox x11-utils xdotool imagemagick qt6-wayland qt6-translations-l10n)
test_pkgs=(xvfb openbox xdotool xclip x11-utils x11-xkb-utils xauth at-spi2-core python3-pyatspi
           python3-gi python3-xlib dbus dbus-x11 imagemagick clang libclang-rt-14-dev llvm
           binutils-mingw-w64-x86-64 python3 desktop-file-utils appstream dpkg-dev file util-linux
           lintian librsvg2-bin appstream-compose appstream-util weston qt6-wayland xwayland ccache)

pkgs=("${build_pkgs[@]}")
case "$what" in
  run)  pkgs+=("${run_pkgs[@]}") ;;
  test) pkgs+=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root (or sudo)." >&2; exit 1; }
  sudo=sudo
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
