#!/usr/bin/env bash
# Start-up beside its floor: the time from starting a program to its first
# window having painted, for vellumark and for a minimal Qt Widgets window of
# the same size under the same style sheet, built in the same tree; beside
# them, that window with the main window's captions in one label. A generic
# Qt plugin marks the first paint and ends each run. Runs alternate; the
# medians and their ratio are printed. Usage: bench_startup.sh [BUILD_DIR [RUNS]]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-rel}"
runs="${2:-15}"
if [ ! -d "$build" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" -j "$(nproc)" --target vellumark vellumark_startup_floor vellumark_startup_floor_captions vellumark_startup_probe >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QT_PLUGIN_PATH="$PWD/$build/bench/plugins"
export QT_QPA_GENERIC_PLUGINS=startupprobe
python3 - "$build" "$runs" <<'PY'
import statistics, subprocess, sys, time
build, runs = sys.argv[1], int(sys.argv[2])
programs = {"vellumark": f"{build}/app/vellumark", "floor": f"{build}/bench/vellumark_startup_floor",
            "captions": f"{build}/bench/vellumark_startup_floor_captions"}
times = {name: [] for name in programs}
for _ in range(runs):
    for name, path in programs.items():
        start = time.time_ns()
        out = subprocess.run([path], capture_output=True, text=True, timeout=60).stdout
        marks = [int(l.split()[1]) for l in out.splitlines() if l.startswith("first-paint-ns ")]
        if not marks:
            sys.exit(f"{name}: no first paint reported")
        times[name].append((marks[0] - start) / 1e6)
med = {name: statistics.median(t) for name, t in times.items()}
print(f"Start-up to first paint ({runs} runs each, median, {__import__('os').environ['QT_QPA_PLATFORM']}):")
print(f"  vellumark {med['vellumark']:.1f} ms   floor {med['floor']:.1f} ms   ratio {med['vellumark'] / med['floor']:.2f}x")
# Not a floor: the empty window plus the captions' text, to show what drawing
# Chinese text costs by itself.
print(f"  floor with the captions in one label {med['captions']:.1f} ms   ratio to the floor "
      f"{med['captions'] / med['floor']:.2f}x   vellumark to it {med['vellumark'] / med['captions']:.2f}x")
print("  fastest and slowest run: " + "   ".join(f"{name} {min(t):.1f}–{max(t):.1f} ms" for name, t in times.items()))
PY
