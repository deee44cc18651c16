#!/usr/bin/python3
"""Writes the sample workbooks of `make demo`: the same sheet as .xlsx (python3-openpyxl) and as
.xls (python3-xlwt).

Usage: /usr/bin/python3 scripts/make_samples.py OUTDIR

Sheet "名单" (active) holds a header row and five people: Chinese text, whole and decimal
numbers, dates (shown as yyyy-mm-dd), Booleans, a header longer than a field name can be, and
one empty cell (the bonus of the fourth person). A second sheet "说明" holds one note. The
cell contents are fixed, so both files give the same table.
"""
import datetime
import os
import sys

HEADER = ["姓名", "部门", "工号", "月薪", "入职日期", "在职", "奖金", "联系电话号码"]
ROWS = [
    ["张三", "财务部", 1001, 8500.5, datetime.date(2019, 3, 1), True, 1200, "13800138000"],
    ["李四", "技术部", 1002, 12000, datetime.date(2020, 7, 15), True, 800.25, "13900139000"],
    ["王五", "销售部", 1003, 9800.75, datetime.date(2018, 11, 30), False, 1500, "13700137000"],
    ["赵六", "技术部", 1004, 15000, datetime.date(2021, 1, 4), True, None, "13600136000"],
    ["Smith", "市场部", 1005, 7600, datetime.date(2022, 9, 9), True, 300, "13500135000"],
]
NOTE = "样例数据,仅供演示"
DATE_FORMAT = "yyyy-mm-dd"


def write_xlsx(path):
    import openpyxl

    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "名单"
    sheet.append(HEADER)
    for row in ROWS:
        sheet.append(row)
    for cell in sheet["E"][1:]:
        cell.number_format = DATE_FORMAT
    notes = book.create_sheet("说明")
    notes["A1"] = NOTE
    book.active = 0
    book.save(path)


def write_xls(path):
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("名单")
    dates = xlwt.easyxf(num_format_str=DATE_FORMAT)
    for c, text in enumerate(HEADER):
        sheet.write(0, c, text)
    for r, row in enumerate(ROWS, start=1):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.date):
                sheet.write(r, c, value, dates)
            else:
                sheet.write(r, c, value)
    book.add_sheet("说明").write(0, 0, NOTE)
    book.save(path)


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    write_xlsx(os.path.join(argv[1], "sample.xlsx"))
    write_xls(os.path.join(argv[1], "sample.xls"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
