"""Prints what a corpus oracle (JSON written by an independent reader) says about a workbook:
one "sheet<TAB>name" line per sheet, one "number<TAB>value" line per number or date cell, and
"codepage<TAB>value" when the oracle names the CODEPAGE record's value.

usage: oracle_values.py ORACLE.json
"""
import json
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    oracle = json.load(f)
out = sys.stdout.buffer
if oracle.get("codepage") is not None:
    out.write(("codepage\t%d\n" % oracle["codepage"]).encode("utf-8"))
for sheet in oracle["sheets"]:
    out.write(("sheet\t%s\n" % sheet["name"]).encode("utf-8"))
    for cell in sheet.get("cells", []) + sheet.get("tail_cells", []):
        if cell[2] in ("number", "date"):
            out.write(("number\t%r\n" % float(cell[3])).encode("utf-8"))
