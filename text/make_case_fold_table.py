#!/usr/bin/env python3
"""Writes CaseFoldTable.inc beside this script from Unicode's CaseFolding.txt.

Only the simple foldings (status C and S) are taken: each maps one character to one.
Runs of characters that fold by the same distance, every character or every second
one, become one row, so the table stays a few hundred rows long.

Usage: make_case_fold_table.py [CaseFolding.txt]  (default: Debian's unicode-data)
"""

import os
import re
import sys

source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/CaseFolding.txt"
version = "unknown"
folds = []
with open(source, encoding="utf-8") as lines:
    for line in lines:
        found = re.match(r"# CaseFolding-(\S+)\.txt", line)
        if found:
            version = found.group(1)
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        code, status, mapping = (field.strip() for field in line.split(";")[:3])
        if status in ("C", "S"):
            folds.append((int(code, 16), int(mapping, 16)))
folds.sort()

# Rows: first character, last character, step (1 or 2), distance to add.
rows = []
for code, folded in folds:
    delta = folded - code
    if rows:
        first, last, step, distance = rows[-1]
        if distance == delta and code - last in (1, 2) and (first == last or code - last == step):
            rows[-1] = (first, code, code - last, distance)
            continue
    rows.append((code, code, 1, delta))

out_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CaseFoldTable.inc")
with open(out_path, "w", encoding="ascii") as out:
    out.write("// Made by make_case_fold_table.py from CaseFolding-%s.txt; do not edit.\n" % version)
    out.write("// first, last, step, distance\n")
    for first, last, step, distance in rows:
        out.write("{0x%04X, 0x%04X, %d, %d},\n" % (first, last, step, distance))
print("%d foldings in %d rows" % (len(folds), len(rows)))
