"""Writes a BIFF8 workbook with python3-xlwt, then prints what python3-xlrd reads from it, in the
line format of oracle_cells.py. The workbook holds numbers of every RK and NUMBER form, texts
(non-Latin ones, texts with line breaks, and enough long texts that the SST runs over CONTINUE
records with strings split between them), Booleans, dates with date formats, formula results,
merged areas, blank formatted cells, a hidden sheet, and the 1904 date system when asked.

usage: xlwt_book.py OUT.xls [--1904]
"""
import datetime
import sys

import xlrd
import xlwt

from oracle_cells import print_book


def write(path, dates_1904):
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = dates_1904
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    time_style = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
    money = xlwt.easyxf(num_format_str="#,##0.00")
    filled = xlwt.easyxf("pattern: pattern solid, fore_colour yellow")

    numbers = book.add_sheet("Numbers")
    values = [0, 1, -1, 300, 3.0, 0.01, 123.45, -0.5, 2 ** 29, -(2 ** 29) - 1, 1e300,
              1.5e-300, 12345678.9, 0.1 + 0.2, 7e15]
    for i, v in enumerate(values):
        numbers.write(i, 0, v)
        numbers.write(i, 1, v, money)
    for r in range(20, 60):  # runs of RK numbers on one row become MULRK records
        for c in range(12):
            numbers.write(r, c, r * 100 + c)
    numbers.write(70, 3, True)
    numbers.write(70, 4, False)
    numbers.write(71, 0, xlwt.Formula("1+2"))
    numbers.write(72, 5, None, filled)  # blank with a format

    texts = book.add_sheet("Texte ü")
    samples = ["plain", "中文字符", "Ünïcödé", "line\nbreak", "=not a formula", "'quoted",
               "  spaced  ", "\u20ac uro"]
    for i, s in enumerate(samples):
        texts.write(i, 0, s)
    # Long texts, alternating 8-bit and UTF-16, fill several SST records.
    for i in range(60):
        base = "x%02d-" % i if i % 2 else "汉%02d-" % i
        texts.write(i, 2, base * (40 + i * 7))
    texts.write_merge(70, 72, 0, 3, "merged area")

    dates = book.add_sheet("Dates")
    when = [datetime.date(1900, 3, 1), datetime.date(2023, 3, 15), datetime.date(1999, 12, 31),
            datetime.date(2040, 2, 29)]
    for i, d in enumerate(when):
        dates.write(i, 0, d, date_style)
    dates.write(10, 0, datetime.datetime(2021, 6, 1, 12, 30, 15), time_style)

    hidden = book.add_sheet("Hidden")
    hidden.write(0, 0, "secret")
    hidden.visibility = 1
    book.active_sheet = 1
    book.save(path)


def read(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sh in book.sheets():
        cells = []
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                kind = {xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
                        xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_BOOLEAN: "bool",
                        xlrd.XL_CELL_ERROR: "error"}[cell.ctype]
                cells.append([r + 1, c + 1, kind, cell.value])
        sheets.append({"name": sh.name, "cells": cells,
                       "visible": ["visible", "hidden", "veryHidden"][sh.visibility]})
    return {"date1904": book.datemode == 1, "sheets": sheets}


if __name__ == "__main__":
    write(sys.argv[1], "--1904" in sys.argv)
    print_book(read(sys.argv[1]), sys.stdout)
