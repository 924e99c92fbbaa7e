#!/usr/bin/env bash
# Builds every test and the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the tests, then fuzzes each target for a
# bounded time from the seeds. Any finding fails the run.
# Usage: sanitize.sh [seconds per fuzz target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/setup.sh clang libclang-rt-dev
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLUMARK_SANITIZE=ON -DVELLUMARK_FUZZ=ON -DVELLUMARK_BUILD_BENCH=OFF
cmake --build build-asan -j "$(nproc)"
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" -E '^(e2e_desktop|install_and_package)$')

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# Every target fuzz/CMakeLists.txt builds.
for exe in build-asan/fuzz/fuzz_*; do
  target=${exe##*/fuzz_}
  mkdir -p "$corpus/$target"
  echo "Fuzzing $target for ${seconds}s"
  # Findings are written as crash-* files beside the regressions, to be kept.
  rc=0
  "$exe" -max_total_time="$seconds" -rss_limit_mb=4096 -max_len=65536 \
    -artifact_prefix=fuzz/regressions/ -print_final_stats=1 \
    "$corpus/$target" fuzz/seeds tests/data > "$corpus/$target.log" 2>&1 || rc=$?
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$corpus/$target.log" || true
  echo "corpus: $(ls "$corpus/$target" | wc -l) inputs"
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$corpus/$target.log"
    exit "$rc"
  fi
done
