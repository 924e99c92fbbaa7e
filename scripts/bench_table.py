#!/usr/bin/env python3
"""Each benchmark case's median over its repetitions and its spread (fastest
and slowest run), from Google Benchmark JSON files, as a Markdown table."""
import json
import statistics
import sys
from collections import OrderedDict

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def shown(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale or unit == "ns":
            value = seconds / scale
            return f"{value:.3g} {unit}" if value < 100 else f"{value:.0f} {unit}"
    return str(seconds)


def main(paths):
    runs = OrderedDict()
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            scale = UNITS.get(b.get("time_unit", "ns"), 1e-9)
            runs.setdefault(b["run_name"], []).append(b["real_time"] * scale)
    print("| Case | Median | Fastest – slowest | Runs |")
    print("|---|---|---|---|")
    for name, times in sorted(runs.items()):
        print(f"| {name} | {shown(statistics.median(times))} | {shown(min(times))} – {shown(max(times))} | {len(times)} |")


if __name__ == "__main__":
    main(sys.argv[1:])
