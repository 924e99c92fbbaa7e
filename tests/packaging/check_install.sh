#!/usr/bin/env bash
# The install tree and the Debian package: files in their usual places, a
# valid launcher without a file argument, Qt's libraries as dependencies.
# Usage: check_install.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2

missing=()
for tool in desktop-file-validate dpkg-shlibdeps dpkg-deb file cpack; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (scripts/setup.sh --desktop installs them)"
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 77
fi

fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/usr" > "$work/install.log"
for f in bin/vellumark share/applications/vellumark.desktop \
         share/icons/hicolor/scalable/apps/vellumark.svg share/icons/hicolor/256x256/apps/vellumark.png; do
  [ -e "$work/usr/$f" ] || fail "not installed: $f"
done
desktop=$work/usr/share/applications/vellumark.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=vellumark' "$desktop" || fail "the launcher must start the program with no file argument"
grep -qx 'Icon=vellumark' "$desktop" || fail "the launcher's icon"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/package/vellumark_*.deb)
[ -f "${debs[0]}" ] || fail "no package made"
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 qt6-qpa-plugins; do
  grep -q "\b$dep\b" <<<"$depends" || fail "package does not depend on $dep"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/vellumark ./usr/share/applications/vellumark.desktop \
         ./usr/share/icons/hicolor/scalable/apps/vellumark.svg; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
echo "install tree and package: ok ($(basename "$deb"))"
