#!/usr/bin/python3
"""Writes the workbooks of the xls2dbf task tests with writers we did not write.

Usage: /usr/bin/python3 make_task_workbooks.py OUTDIR

people.xlsx (python3-openpyxl) and people.xls (python3-xlwt): an active sheet "Sheet1" with one
note, then sheet "人员" with the headings NAME, PRICE, BORN, NOTE in row 1 and five rows: a name
with a quote, a Chinese name, a birth date in 1945, an empty price, an empty date.
tall.xlsx: sheet "Data", a heading and 70,000 numbered rows (more than a BIFF8 sheet holds).
big.xls: sheet "Data", a heading and 60,000 rows of a text and a number.
"""
import datetime
import os
import sys

HEADINGS = ["NAME", "PRICE", "BORN", "NOTE"]
ROWS = [
    ["O'Brien", 12.5, datetime.date(2005, 3, 1), "first"],
    ["张三", 8500.5, datetime.date(1945, 12, 31), "born before 1950"],
    ["Smith", None, datetime.date(2022, 9, 9), "no price"],
    ["李四", 7, None, "no date"],
    ["Last", -3.25, datetime.date(2029, 1, 1), "last"],
]
DATE_FORMAT = "yyyy-mm-dd"


def write_people_xlsx(path):
    import openpyxl

    book = openpyxl.Workbook()
    book.active.title = "Sheet1"
    book.active["A1"] = "not this sheet"
    sheet = book.create_sheet("人员")
    sheet.append(HEADINGS)
    for row in ROWS:
        sheet.append(row)
    for cell in sheet["C"][1:]:
        cell.number_format = DATE_FORMAT
    book.save(path)


def write_people_xls(path):
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    book.add_sheet("Sheet1").write(0, 0, "not this sheet")
    sheet = book.add_sheet("人员")
    date_style = xlwt.easyxf(num_format_str=DATE_FORMAT)
    for c, text in enumerate(HEADINGS):
        sheet.write(0, c, text)
    for r, row in enumerate(ROWS, start=1):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.date):
                sheet.write(r, c, value, date_style)
            else:
                sheet.write(r, c, value)
    book.save(path)


def write_tall_xlsx(path):
    import openpyxl

    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Data")
    sheet.append(["N"])
    for r in range(1, 70001):
        sheet.append([r])
    book.save(path)


def write_big_xls(path):
    import xlwt

    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    sheet.write(0, 0, "NAME")
    sheet.write(0, 1, "N")
    for r in range(1, 60001):
        sheet.write(r, 0, "row %d" % r)
        sheet.write(r, 1, r)
    book.save(path)


def main():
    out = sys.argv[1]
    write_people_xlsx(os.path.join(out, "people.xlsx"))
    write_people_xls(os.path.join(out, "people.xls"))
    write_tall_xlsx(os.path.join(out, "tall.xlsx"))
    write_big_xls(os.path.join(out, "big.xls"))


if __name__ == "__main__":
    main()
