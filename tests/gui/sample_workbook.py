# Writes the GUI tests' sample workbook with xlwt, a BIFF8 writer independent of ours: a sheet
# "销售" with a header row and six rows of names, amounts, dates and remarks, and a second sheet.
# Usage: sample_workbook.py OUT.xls
import datetime
import sys

import xlwt

book = xlwt.Workbook(encoding="utf-8")
sales = book.add_sheet("销售")
date_style = xlwt.easyxf(num_format_str='yyyy"年"m"月"d"日"')
for col, text in enumerate(["姓名", "数量", "日期", "备注"]):
    sales.write(0, col, text)
rows = [
    ("张三", 12, datetime.date(2024, 1, 5), "首批"),
    ("李四", 3.5, datetime.date(2024, 2, 29), ""),
    ("王五", 100, datetime.date(2023, 12, 31), "备注较长的一段说明文字"),
    ("赵六", 0.25, datetime.date(2024, 3, 1), "TRUE"),
    ("钱七", 7, datetime.date(2024, 4, 30), "ok"),
    ("孙八", 0.00001, datetime.date(2024, 5, 7), "末行"),
]
for r, (name, amount, day, remark) in enumerate(rows, start=1):
    sales.write(r, 0, name)
    sales.write(r, 1, amount)
    sales.write(r, 2, day, date_style)
    if remark:
        sales.write(r, 3, remark)
sales.col(2).width = 256 * 16
sales.col(3).width = 256 * 28

other = book.add_sheet("Sheet2")
other.write(0, 0, "other")
other.write(1, 0, 42)
book.save(sys.argv[1])
