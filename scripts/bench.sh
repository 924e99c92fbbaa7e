#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each case stands beside its
# floor measured in the same run. Extra arguments go to both benchmark programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release
cmake --build build-rel -j "$(nproc)" --target vellumark_bench vellumark_bench_views
build-rel/bench/vellumark_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
QT_QPA_PLATFORM=offscreen build-rel/bench/vellumark_bench_views "$@"
scripts/bench_startup.sh build-rel
