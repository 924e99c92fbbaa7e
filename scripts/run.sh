#!/usr/bin/env bash
# Sets up, builds and starts Vellumark.
set -euo pipefail
cd "$(dirname "$0")/.."
extra=()
# A font with Chinese glyphs, so that every caption renders.
if ! fc-list :lang=zh 2>/dev/null | grep -q .; then extra+=(fonts-noto-cjk); fi
scripts/setup.sh "${extra[@]}" fontconfig
scripts/build.sh
exec build/app/vellumark
