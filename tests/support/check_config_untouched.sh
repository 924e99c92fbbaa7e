#!/usr/bin/env bash
# Runs the window tests that keep settings and use the file dialog under a
# fresh, empty home, and fails if anything appears in it: the tests must keep
# their settings in a folder of their own, never the user's configuration.
# Usage: check_config_untouched.sh VELLUMARK_UI_TESTS
set -euo pipefail
tests=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/home"
# The font cache stays where it was: it is no configuration, and building it
# afresh would take long.
cache=${XDG_CACHE_HOME:-$HOME/.cache}
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$tmp/home" XDG_CACHE_HOME="$cache" QT_QPA_PLATFORM=offscreen \
  "$tests" --gtest_filter='StartupTest.*:MainWindowTest.*:TestSettings.*' > "$tmp/log" 2>&1 \
  || { cat "$tmp/log"; echo "FAIL: the tests themselves failed"; exit 1; }
grep -q 'StartupTest.OpenDialogFolderIsKeptAcrossRuns' "$tmp/log" || { echo "FAIL: the settings test did not run"; exit 1; }
left=$(find "$tmp/home" -mindepth 1)
if [ -n "$left" ]; then
  echo "FAIL: the tests wrote into the home folder:"
  echo "$left"
  exit 1
fi
echo "home untouched"
