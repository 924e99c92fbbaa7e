#!/usr/bin/env bash
# Runs the desktop test on its own session bus, bounded in time.
# Usage: run_e2e.sh VELLUMARK DRAG_SOURCE DATA_DIR WORK_DIR
set -euo pipefail
missing=()
for tool in Xvfb openbox xdotool xprop xclip dbus-run-session timeout; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (scripts/setup.sh --desktop installs them)"
  # CI always runs it; a developer's machine without the tools skips it.
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 77
fi
# The program's settings and the file dialog's history go to a folder of this
# run, never the user's configuration.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME=$config timeout -k 5 110 dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/e2e_desktop.py" \
  --exe "$1" --drag-source "$2" --data "$3" --work "$4"
