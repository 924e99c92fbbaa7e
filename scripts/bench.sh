#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every benchmark program, each case
# REPS times (5) in random order beside its floor in the same run, then prints
# the README's Performance rows (medians and the fastest and slowest run of
# each case and floor) and every case measured.
# Usage: [REPS=N] bench.sh [EXTRA BENCHMARK ARGUMENTS...]
#   e.g. bench.sh --benchmark_filter=Load   (the filter applies to every program)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
programs=(vellumark_bench vellumark_bench_strings vellumark_bench_strings_window vellumark_bench_views
  vellumark_bench_hexcore vellumark_bench_disasm vellumark_bench_compare)
# The same Release tree as bench_report.sh.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build build-bench -j "$(nproc)" --target "${programs[@]}" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for p in "${programs[@]}"; do
  echo "== $p" >&2
  QT_QPA_PLATFORM=offscreen "build-bench/bench/$p" --benchmark_repetitions="${REPS:-5}" \
    --benchmark_enable_random_interleaving=true --benchmark_out="$out/$p.json" \
    --benchmark_out_format=json "$@" >/dev/null
done
python3 scripts/bench_table.py "$out"/*.json
scripts/bench_startup.sh build-bench
