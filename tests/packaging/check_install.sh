#!/usr/bin/env bash
# The install tree and the Debian package: files in their usual places, a
# valid launcher that takes files and offers itself for PE files, a valid
# manual page and AppStream metadata, Qt's libraries as dependencies.
# Usage: check_install.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2

missing=()
for tool in desktop-file-validate dpkg-shlibdeps dpkg-deb file cpack appstreamcli man; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
mime_globs=/usr/share/mime/globs2
[ -f "$mime_globs" ] || missing+=(shared-mime-info)
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (scripts/setup.sh --desktop installs them)"
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 77
fi

fail() { echo "FAIL: $*"; exit 1; }

metainfo=share/metainfo/invalid.vellumark.Vellumark.metainfo.xml
manpage=share/man/man1/vellumark.1.gz

# The launcher, the manual page and the metadata under ROOT (a /usr tree).
check_tree() {
  local root=$1 where=$2
  for f in bin/vellumark share/applications/vellumark.desktop "$manpage" "$metainfo" share/doc/vellumark/copyright \
           share/icons/hicolor/scalable/apps/vellumark.svg share/icons/hicolor/256x256/apps/vellumark.png; do
    [ -e "$root/$f" ] || fail "$where: not installed: $f"
  done
  local desktop=$root/share/applications/vellumark.desktop
  desktop-file-validate "$desktop" || fail "$where: desktop-file-validate"
  grep -qx 'Exec=vellumark %F' "$desktop" || fail "$where: the launcher must pass the chosen files"
  grep -qx 'Icon=vellumark' "$desktop" || fail "$where: the launcher's icon"
  grep -qx 'MimeType=application/x-ms-dos-executable;application/vnd.microsoft.portable-executable;' "$desktop" \
    || fail "$where: the launcher's MIME types"
  # The type the desktop's own database gives a .exe must be among them.
  local exe_type
  exe_type=$(awk -F: '$3 == "*.exe" { print $2; exit }' "$mime_globs")
  [ -n "$exe_type" ] || fail "the MIME database has no type for *.exe"
  grep -q "^MimeType=\(.*;\)\?$exe_type;" "$desktop" || fail "$where: the launcher does not take $exe_type"

  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/$manpage" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$where: the manual page: $warnings"
  zcat "$root/$manpage" | grep -q '^\.SH EXIT STATUS' || fail "$where: the manual page lacks its exit status"
  appstreamcli validate --no-net "$root/$metainfo" || fail "$where: appstreamcli validate"
  # The licence, as package managers and app stores read it.
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root/$metainfo" || fail "$where: the metadata's licence"
  grep -q '^License: GPL-3.0+$' "$root/share/doc/vellumark/copyright" || fail "$where: the copyright file's licence"
  # The metadata names the launcher that is installed beside it.
  grep -q '<launchable type="desktop-id">vellumark.desktop</launchable>' "$root/$metainfo" \
    || fail "$where: the metadata's launchable"
}

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/usr" > "$work/install.log"
check_tree "$work/usr" "install tree"

# The installed program reports on a sample with no display at all.
sample=$(dirname "$0")/../data/hello64.dll
report=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/usr/bin/vellumark" --report --format jsonl "$sample") \
  || fail "vellumark --report exited $?"
grep -q '"schema_version":"1.0"' <<<"$report" || fail "vellumark --report wrote no report"
grep -q '"status":"ok"' <<<"$report" || fail "vellumark --report: the sample failed its checks"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/package/vellumark_*.deb)
[ -f "${debs[0]}" ] || fail "no package made"
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The digests come from OpenSSL and libfuzzy.
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 qt6-qpa-plugins libssl3 libfuzzy2; do
  grep -q "\b$dep\b" <<<"$depends" || fail "package does not depend on $dep"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/vellumark ./usr/share/applications/vellumark.desktop \
         ./usr/share/icons/hicolor/scalable/apps/vellumark.svg "./usr/$manpage" "./usr/$metainfo" \
         ./usr/share/doc/vellumark/copyright; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
dpkg-deb -x "$deb" "$work/unpacked"
check_tree "$work/unpacked/usr" "package"
echo "install tree and package: ok ($(basename "$deb"))"
