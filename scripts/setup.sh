#!/usr/bin/env bash
# Installs what building Vellumark needs, on Debian 12, when it is missing.
# Usage: setup.sh [--desktop] [extra package ...]
#   --desktop  also what the desktop test, the install check and the package need
set -euo pipefail

packages=(cmake make g++ pkg-config qt6-base-dev libgtest-dev libbenchmark-dev libssl-dev libfuzzy-dev libcapstone-dev rapidjson-dev python3 python3-jsonschema)
# X server, window manager, input, accessibility bus, a CJK font; then the
# launcher check and dpkg-shlibdeps for the package; the checks of the manual
# page, the AppStream metadata and the launcher's MIME types.
desktop=(xvfb xdotool x11-utils xclip openbox dbus-daemon dbus-session-bus-common at-spi2-core python3-pyatspi
         fonts-noto-cjk desktop-file-utils dpkg-dev file man-db appstream shared-mime-info)
if [ "${1:-}" = "--desktop" ]; then
  packages+=("${desktop[@]}")
  shift
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo: need ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
