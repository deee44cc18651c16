#!/usr/bin/python3
"""Makes the inputs of bench/formula_bench: two .xlsx workbooks of 100,000 data rows (and a
header row), columns A to C numbers and column D either the formula =A{n}*B{n}+ROUND(C{n},2)
without a cached value (formulas.xlsx, the way openpyxl writes formulas) or the same value as a
plain number (plain.xlsx).

Usage: scripts/make_formula_bench_inputs.py OUT_DIR [ROWS]
"""
import os
import random
import sys

import openpyxl

ROWS = int(sys.argv[2]) if len(sys.argv) > 2 else 100000


def write(path, formulas):
    random.seed(20240601)
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Data")
    sheet.append(["ID", "QTY", "EXTRA", "TOTAL"])
    for n in range(2, ROWS + 2):
        qty = random.randint(0, 9999)
        extra = round(random.uniform(-50, 50), 4)
        total = "=A%d*B%d+ROUND(C%d,2)" % (n, n, n) if formulas else (n - 1) * qty + round(extra, 2)
        sheet.append([n - 1, qty, extra, total])
    book.save(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "formulas.xlsx"), True)
    write(os.path.join(out, "plain.xlsx"), False)


if __name__ == "__main__":
    main()
