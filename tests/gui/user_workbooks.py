# Writes the .xlsx workbooks of the GUI tests that try what users found failing, with openpyxl (a
# writer independent of ours). Usage: user_workbooks.py OUT_FOLDER
#   big.xlsx       sheet "大表": a header row (编号, 名称, 金额) and 100,000 rows, so 100,001
#                  rows in all, past the 65,536 of BIFF8; and "远列" in row 5 of column 300 (KN),
#                  past BIFF8's 256 columns.
#   headers.xlsx   headers alike in their first ten GBK bytes (应收账款期初, 应收账款期末) over
#                  two rows of numbers.
#   long_text.xlsx column C holds 32,767 Chinese characters in row 3: 65,534 bytes in GBK.
import os
import sys

from openpyxl import Workbook

out = sys.argv[1]

book = Workbook(write_only=True)
sheet = book.create_sheet("大表")
sheet.append(["编号", "名称", "金额"])
for i in range(1, 100001):
    row = [i, "名称%d" % i, i * 1.5]
    if i == 4:
        row += [None] * 296 + ["远列"]
    sheet.append(row)
book.save(os.path.join(out, "big.xlsx"))

book = Workbook()
sheet = book.active
sheet.title = "科目"
sheet.append(["应收账款期初", "应收账款期末", "科目名称"])
sheet.append([100.5, 200, "现金"])
sheet.append([300, 400.25, "银行存款"])
book.save(os.path.join(out, "headers.xlsx"))

book = Workbook()
sheet = book.active
sheet.title = "长文本"
sheet.append(["编号", "名称", "说明"])
sheet.append([1, "短", "短说明"])
sheet.append([2, "长", "说" * 32767])
book.save(os.path.join(out, "long_text.xlsx"))
