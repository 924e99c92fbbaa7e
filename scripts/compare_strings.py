#!/usr/bin/env python3
"""Sets the scanner's strings of each file beside those of GNU strings.

    scripts/compare_strings.py DUMP FILE...

DUMP is the vellumark_strings_dump executable (built from tests/tools). For
each file, the ASCII strings are compared with `strings -a -n 4 -t x` and the
UTF-16LE strings with `strings -a -n 4 -t x -e l`, by offset and text; both
should agree exactly (GNU strings' 16-bit scan, too, finds runs at either
parity). Every difference is printed, and the exit status is then 1. The
count of UTF-16 strings with the any-BMP option is printed beside, as a
measure of what that option adds.

GNU strings comes from binutils, which CI does not install: this is a
developer's check, not a test.
"""
import re
import shutil
import subprocess
import sys

LINE = re.compile(rb"^\s*([0-9a-f]+) (.*)$")


def listing(cmd):
    out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    found = {}
    for line in out.split(b"\n"):
        m = LINE.match(line)
        if m:
            found[int(m.group(1), 16)] = m.group(2)
    return found


def compare(dump, path):
    differences = 0
    rows = []
    for kind, enc in (("ascii", "s"), ("utf16", "l")):
        ours = listing([dump, "-n", "4", "-e", enc, path])
        gnu = listing(["strings", "-a", "-n", "4", "-t", "x", "-e", enc, path])
        diffs = 0
        for offset in sorted(set(ours) | set(gnu)):
            a, b = ours.get(offset), gnu.get(offset)
            if a == b:
                continue
            diffs += 1
            print(f"  {kind} 0x{offset:x}: ours {a!r} gnu {b!r}")
        rows.append((kind, len(ours), len(gnu), diffs))
        differences += diffs
    wide = listing([dump, "-n", "4", "-e", "l", "--any-bmp", path])
    summary = ", ".join(f"{k}: ours {o} gnu {g} differ {d}" for k, o, g, d in rows)
    print(f"{path}: {summary}; utf16 with any BMP character: {len(wide)}")
    return differences


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if not shutil.which("strings"):
        print("GNU strings (binutils) is not installed", file=sys.stderr)
        return 2
    dump = sys.argv[1]
    differences = sum(compare(dump, path) for path in sys.argv[2:])
    print(f"differences: {differences}")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
