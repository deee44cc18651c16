#!/usr/bin/python3
"""Writes the workbooks of the taskwell window tests with writers we did not write.

Usage: /usr/bin/python3 task_workbooks.py OUTDIR [NAME...]   (the named ones; all without names)

people.xlsx (python3-openpyxl): sheets "Sheet1", "人员" (active, second of three) and "Sheet3".
"人员" holds the headings NAME, PRICE, BORN, (none), NOTE in row 1 and ten rows below: a name with
a quote, an empty price in row 4, dates in column C, a text in column D. "Sheet3" holds cells in
B3:C12 only (a used range of ten rows and two columns).
others.xls (python3-xlwt): one sheet "名单" in the same layout with three other rows.
headings.xlsx: one sheet "Lines" whose headings hold a "|" and a line break, one row below.
long.xlsx (openpyxl, write-only): sheet "长表" (active) with the headings ID and NAME and 70,000
rows below, more than an .xls sheet holds (the last NAME is 28 characters long); sheet "Texts" whose column B holds a text of 300
characters; sheet "Headings" with a heading row only.
"""
import datetime
import os
import sys

HEADINGS = ["NAME", "PRICE", "BORN", None, "NOTE"]
DATE_FORMAT = "yyyy-mm-dd"


def people_rows():
    rows = []
    for i in range(10):
        name = "O'Brien" if i == 0 else f"人员{i + 1}"
        price = None if i == 2 else 12.5 + i
        born = datetime.date(2005, 3, 1) + datetime.timedelta(days=i)
        rows.append([name, price, born, f"d{i + 1}", f"note {i + 1}"])
    return rows


def write_people(path):
    import openpyxl

    book = openpyxl.Workbook()
    book.active.title = "Sheet1"
    book.active["A1"] = "first sheet"
    people = book.create_sheet("人员")
    people.append(HEADINGS)
    for row in people_rows():
        people.append(row)
    for cell in people["C"][1:]:
        cell.number_format = DATE_FORMAT
    third = book.create_sheet("Sheet3")
    for r in range(3, 13):
        third.cell(row=r, column=2, value=f"b{r}")
        third.cell(row=r, column=3, value=r)
    book.active = 1
    book.save(path)


def write_others(path):
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("名单")
    date_style = xlwt.easyxf(num_format_str=DATE_FORMAT)
    for c, text in enumerate(HEADINGS):
        if text is not None:
            sheet.write(0, c, text)
    rows = [
        ["王五", 3.25, datetime.date(1999, 12, 31), "x", "other 1"],
        ["Zed", 100, datetime.date(2024, 2, 29), "y", "other 2"],
        ["赵六", 0.5, datetime.date(2010, 1, 2), "z", "other 3"],
    ]
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if isinstance(value, datetime.date):
                sheet.write(r, c, value, date_style)
            else:
                sheet.write(r, c, value)
    book.save(path)


def write_headings(path):
    import openpyxl

    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Lines"
    sheet.append(["a|b", "two\nlines", "plain"])
    sheet.append(["x", "y", "z"])
    book.save(path)


def write_long(path):
    import openpyxl

    book = openpyxl.Workbook(write_only=True)
    rows = book.create_sheet("长表")
    rows.append(["ID", "NAME"])
    for i in range(1, 70000):
        rows.append([i, f"n{i}"])
    rows.append([70000, "the last row, thirty letters"])
    texts = book.create_sheet("Texts")
    texts.append(["编号", "备注"])
    texts.append([1, "x" * 300])
    texts.append([2, "short"])
    book.create_sheet("Headings").append(["A", "B", "C"])
    book.save(path)


WRITERS = {
    "people.xlsx": write_people,
    "others.xls": write_others,
    "headings.xlsx": write_headings,
    "long.xlsx": write_long,
}

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name in sys.argv[2:] or WRITERS:
    WRITERS[name](os.path.join(out, name))
