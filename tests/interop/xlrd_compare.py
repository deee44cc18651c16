#!/usr/bin/python3
"""Reads a workbook with python3-xlrd and compares it with the expectation a test wrote.

Usage: xlrd_compare.py WORKBOOK.xls EXPECTED.json
EXPECTED.json: {"biff_version": 80, "datemode": 0, "sheets": [{"name": ..., "visibility": 0,
"nrows": 3 (optional), "cells": [[row, col, kind, value], ...], "merged": [[r1, r2, c1, c2]]}]}
with kind one of number, text, bool, date, blank, or numeric (a number or a date, whichever
xlrd's format test makes it); 0-based rows and columns, merged ranges with exclusive ends as xlrd
gives them. Every cell xlrd reads that is not blank must be expected.
Prints one line per difference and exits with 1 when there is any."""
import json
import sys

import xlrd

KINDS = {
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_BOOLEAN: "bool",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BLANK: "blank",
    xlrd.XL_CELL_EMPTY: "empty",
    xlrd.XL_CELL_ERROR: "error",
}


def main(path, expected_path):
    expected = json.load(open(expected_path, encoding="utf-8"))
    book = xlrd.open_workbook(path, formatting_info=True)
    problems = []
    if "biff_version" in expected and book.biff_version != expected["biff_version"]:
        problems.append("biff version %r" % book.biff_version)
    if book.datemode != expected["datemode"]:
        problems.append("datemode %r" % book.datemode)
    names = [s["name"] for s in expected["sheets"]]
    if book.sheet_names() != names:
        problems.append("sheets %r, expected %r" % (book.sheet_names(), names))
    for want, sheet in zip(expected["sheets"], book.sheets()):
        where = sheet.name
        if sheet.visibility != want.get("visibility", 0):
            problems.append("%s: visibility %r" % (where, sheet.visibility))
        if "nrows" in want and sheet.nrows != want["nrows"]:
            problems.append("%s: %d rows" % (where, sheet.nrows))
        seen = set()
        for row, col, kind, *value in want["cells"]:
            seen.add((row, col))
            if row >= sheet.nrows or col >= sheet.ncols:
                problems.append("%s R%dC%d: missing" % (where, row, col))
                continue
            cell = sheet.cell(row, col)
            got_kind = KINDS.get(cell.ctype, cell.ctype)
            got = cell.value
            if kind == "bool":
                got = bool(got)
            if kind == "numeric" and got_kind in ("number", "date"):
                got_kind = "numeric"
            if got_kind != kind or (value and got != value[0]):
                problems.append("%s R%dC%d: %s %r, expected %s %r"
                                % (where, row, col, got_kind, got, kind, value[0] if value else None))
        for row in range(sheet.nrows):
            for col in range(sheet.row_len(row)):
                cell = sheet.cell(row, col)
                if (row, col) not in seen and cell.ctype not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    problems.append("%s R%dC%d: unexpected %r" % (where, row, col, cell.value))
        merged = sorted(list(m) for m in sheet.merged_cells)
        if "merged" in want and merged != sorted(want["merged"]):
            problems.append("%s: merged %r" % (where, merged))
    for p in problems[:40]:
        print(p)
    print("%d differences" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
