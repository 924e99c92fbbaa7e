#!/usr/bin/env bash
# Fuzzes the chosen targets (all when none is named) for SECONDS each, then
# merges what they found into fuzz/corpus/<target>.tar.xz, minimized, and prints
# each target's runs, rate and coverage. Findings are left in
# fuzz/regressions/ to be kept and replayed by the tests.
# Usage: [RUNS=N] [MAX_LEN=BYTES] fuzz.sh [SECONDS] [TARGET...]
#   RUNS: stop a target after N runs; MAX_LEN: the largest input (65536), e.g.
#   4096 for a target's rate on small inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
command -v clang++ >/dev/null && command -v xz >/dev/null || scripts/setup.sh clang libclang-rt-dev xz-utils
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLUMARK_SANITIZE=ON -DVELLUMARK_FUZZ=ON -DVELLUMARK_BUILD_BENCH=OFF > /dev/null
# Every target fuzz/CMakeLists.txt names, when none is given.
[ "$#" -gt 0 ] || set -- $(sed -n '/^set(VELLUMARK_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt | tr -d '()' | sed 's/setVELLUMARK_FUZZ_TARGETS//')
cmake --build build-asan -j "$(nproc)" --target $(printf 'fuzz_%s ' "$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
printf '%-12s %10s %8s %6s %8s %8s %s\n' target runs 'runs/s' secs cov ft corpus
for target in "$@"; do
  exe=build-asan/fuzz/fuzz_$target
  kept=fuzz/corpus/$target.tar.xz
  mkdir -p "$work/$target.kept" "$work/$target.new" "$work/$target.min"
  [ -f "$kept" ] && tar -xJf "$kept" -C "$work/$target.kept"
  rc=0
  start=$SECONDS
  "$exe" -max_total_time="$seconds" ${RUNS:+-runs=$RUNS} -timeout=10 -rss_limit_mb=2048 -max_len="${MAX_LEN:-65536}" \
    -dict=fuzz/pe.dict -artifact_prefix=fuzz/regressions/ -print_final_stats=1 \
    "$work/$target.new" "$work/$target.kept" fuzz/seeds > "$work/$target.log" 2>&1 || rc=$?
  took=$((SECONDS - start))
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$work/$target.log"
    status=$rc
  fi
  # The corpus kept is the smallest set with the same coverage, packed: the
  # inputs are near copies of each other and shrink twentyfold.
  "$exe" -merge=1 -timeout=10 -rss_limit_mb=2048 -max_len=65536 "$work/$target.min" \
    "$work/$target.kept" "$work/$target.new" > "$work/$target.merge.log" 2>&1 || true
  if [ -n "$(ls -A "$work/$target.min")" ]; then
    mkdir -p fuzz/corpus
    (cd "$work/$target.min" && ls | LC_ALL=C sort | tar --mtime=@0 --owner=0 --group=0 --numeric-owner \
      -cf - -T - | xz -9 > "$OLDPWD/$kept.tmp")
    mv "$kept.tmp" "$kept"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target.log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$work/$target.log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$work/$target.log" | tail -n 1 | cut -d' ' -f2)
  printf '%-12s %10s %8s %6s %8s %8s %s\n' "$target" "${runs:-?}" "${rate:-?}" "$took" "${cov:-?}" "${ft:-?}" \
    "$(ls "$work/$target.min" | wc -l) inputs, $(du -k "$kept" 2>/dev/null | cut -f1) KiB packed"
done
exit "$status"
