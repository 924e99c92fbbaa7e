#!/usr/bin/env bash
# Screenshots of every window over a sample binary, taken under Xvfb, into
# docs/ (the *-hidpi ones at QT_SCALE_FACTOR=2 on a double-size screen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --desktop imagemagick
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)" --target vellumark
timeout 300 dbus-run-session -- /usr/bin/python3 tests/e2e/screenshots.py \
  --exe build/app/vellumark --data tests/data --out docs --work /tmp/vellumark
