#!/usr/bin/env python3
"""Checks the reports kept in tests/data/reports against GNU objdump's view of
the same samples: the optional header's main fields, every section's name,
VirtualSize, address and file offset, every imported function (module, hint,
name) and every exported name. Prints each difference; exit 1 when any.
Usage: compare_reports.py [REPORTS_DIR] [SAMPLES_DIR]"""
import json
import os
import re
import subprocess
import sys

reports = sys.argv[1] if len(sys.argv) > 1 else "tests/data/reports"
samples = sys.argv[2] if len(sys.argv) > 2 else "tests/data"
# objdump -p's names for the optional header fields the report spells out.
FIELDS = {"AddressOfEntryPoint": "AddressOfEntryPoint", "ImageBase": "ImageBase",
          "SectionAlignment": "SectionAlignment", "FileAlignment": "FileAlignment",
          "SizeOfImage": "SizeOfImage", "SizeOfHeaders": "SizeOfHeaders", "CheckSum": "CheckSum",
          "Subsystem": "Subsystem", "DllCharacteristics": "DllCharacteristics",
          "SizeOfStackReserve": "SizeOfStackReserve", "SizeOfStackCommit": "SizeOfStackCommit",
          "SizeOfHeapReserve": "SizeOfHeapReserve", "SizeOfHeapCommit": "SizeOfHeapCommit",
          "MajorSubsystemVersion": "MajorSubsystemVersion", "MinorSubsystemVersion": "MinorSubsystemVersion"}
differences = 0
checked = 0


def differ(sample, what, ours, theirs):
    global differences
    differences += 1
    print(f"{sample}: {what}: report {ours!r}, objdump {theirs!r}")


for name in sorted(os.listdir(reports)):
    sample = name[:-len(".json")]
    report = json.load(open(os.path.join(reports, name)))
    path = os.path.join(samples, sample)
    text = subprocess.run(["objdump", "-p", path], capture_output=True, text=True).stdout
    header = {}
    for line in text.splitlines():
        m = re.match(r"^(\w+)\s+([0-9a-fA-F]+)\b", line)
        if m and m.group(1) in FIELDS:
            header[m.group(1)] = int(m.group(2), 16 if not m.group(1).startswith(("Major", "Minor")) else 10)
    for ours, theirs in FIELDS.items():
        if theirs in header:
            checked += 1
            if report["optional_header"].get(ours) != header[theirs]:
                differ(sample, ours, report["optional_header"].get(ours), header[theirs])
    base = report["optional_header"]["ImageBase"]
    table = subprocess.run(["objdump", "-h", path], capture_output=True, text=True).stdout
    sections = re.findall(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", table, re.M)
    ours = [(s["Name"], s["VirtualSize"], base + s["VirtualAddress"], s["PointerToRawData"]) for s in report.get("sections", [])]
    theirs = [(n, int(sz, 16), int(vma, 16), int(off, 16)) for n, sz, vma, off in sections]
    checked += len(theirs)
    # objdump's Size is VirtualSize where it is set.
    if ours != theirs:
        differ(sample, "sections", ours, theirs)
    imports = []
    module = None
    for line in text.splitlines():
        m = re.match(r"^\tDLL Name: (.*)$", line)
        if m:
            module = m.group(1)
            continue
        m = re.match(r"^\t[0-9a-f]+\s+(\d+)\s+(\S+)", line)
        if module and m:
            imports.append((module, int(m.group(1)), m.group(2)))
        elif line.strip() == "" and module and imports and imports[-1][0] == module:
            module = None
    ours = [(m["name"], f.get("hint"), f.get("name")) for m in report.get("imports", []) for f in m.get("functions", [])
            if "name" in f]
    checked += len(imports)
    if sorted(ours) != sorted(imports):
        differ(sample, "imports", sorted(set(ours) ^ set(imports)), "")
    exported = re.findall(r"^\t\[\s*\d+\] (\S+)$", text, re.M)
    ours = sorted(e["name"] for e in report.get("exports", {}).get("functions", []) if e.get("name"))
    checked += len(exported)
    if ours != sorted(exported):
        differ(sample, "exports", ours, sorted(exported))

print(f"{checked} values of {len(os.listdir(reports))} reports checked, {differences} differences")
sys.exit(1 if differences else 0)
