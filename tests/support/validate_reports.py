#!/usr/bin/env python3
"""Validates reports against docs/report.schema.json.

Usage: validate_reports.py SCHEMA FILE...
Each FILE holds one report, a JSON array of reports, or JSON Lines.
Prints every failure and exits 1 when there is any.
"""
import json
import sys

import jsonschema


def reports_in(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        doc = json.loads(text)
    except json.JSONDecodeError:
        return [json.loads(line) for line in text.splitlines() if line.strip()]
    return doc if isinstance(doc, list) else [doc]


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
    failures = 0
    count = 0
    for path in sys.argv[2:]:
        for i, report in enumerate(reports_in(path)):
            count += 1
            for error in validator.iter_errors(report):
                failures += 1
                where = "/".join(str(p) for p in error.absolute_path)
                print(f"{path}[{i}] at /{where}: {error.message[:300]}")
    print(f"{count} reports, {failures} failures")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
