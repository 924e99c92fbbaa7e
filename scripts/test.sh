#!/usr/bin/env bash
# Sets up, builds and runs every test: window tests headless, the desktop test
# on its own X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --desktop
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
