#!/usr/bin/env bash
# Builds every test and the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, runs the tests, then fuzzes every target from
# its kept corpus and the seeds, the time given shared among them. Any
# finding fails the run: a crash, a leak, a run over 10 s, or over 2 GiB.
# Usage: sanitize.sh [seconds of fuzzing in all, default 1300]
set -euo pipefail
cd "$(dirname "$0")/.."
budget="${1:-1300}"
scripts/setup.sh clang libclang-rt-dev
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLUMARK_SANITIZE=ON -DVELLUMARK_FUZZ=ON -DVELLUMARK_BUILD_BENCH=OFF
cmake --build build-asan -j "$(nproc)"
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" -E '^(e2e_desktop|install_and_package)$')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every target fuzz/CMakeLists.txt builds.
targets=(build-asan/fuzz/fuzz_*)
seconds=$((budget / ${#targets[@]}))
[ "$seconds" -ge 5 ] || seconds=5
echo "Fuzzing ${#targets[@]} targets for ${seconds}s each"
for exe in "${targets[@]}"; do
  target=${exe##*/fuzz_}
  mkdir -p "$work/$target" "$work/$target.kept"
  [ -f "fuzz/corpus/$target.tar.xz" ] && cmake -E chdir "$work/$target.kept" cmake -E tar xf "$PWD/fuzz/corpus/$target.tar.xz"
  # Findings are written as crash-*, timeout-*, leak-* or oom-* files beside
  # the regressions, to be kept.
  rc=0
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict=fuzz/pe.dict -artifact_prefix=fuzz/regressions/ -print_final_stats=1 \
    "$work/$target" "$work/$target.kept" fuzz/seeds tests/data > "$work/$target.log" 2>&1 || rc=$?
  printf '%-12s runs %s, %s/s, cov %s\n' "$target" \
    "$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)" \
    "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target.log" | tail -n 1)" \
    "$(grep -o 'cov: [0-9]*' "$work/$target.log" | tail -n 1 | cut -d' ' -f2)"
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$work/$target.log"
    exit "$rc"
  fi
done
