#!/usr/bin/python3
"""Makes the formula fixture: a workbook of formulas saved without values (openpyxl), and the
values LibreOffice computes for them, recalculated headless.

Usage: scripts/make_formula_fixture.py [OUT_DIR]   (default tests/formula/fixtures)
Writes OUT_DIR/libreoffice_formulas.xlsx (sheet "Data" with the inputs, sheet "Formulas" with one
case per row: its name in column A, the formula in column B) and
OUT_DIR/libreoffice_formulas.tsv (name, formula, kind, value; kind n number, s text (hex UTF-8),
b Boolean, e error value, z empty). Needs python3-openpyxl and libreoffice-calc-nogui; the tests
read the committed files and need neither.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl

CASES = [
    # Operators, precedence, conversions and comparisons.
    ("ADD_MUL", "=1+2*3"),
    ("PARENTHESES", "=(1+2)*3"),
    ("POWER_CHAIN", "=2^3^2"),
    ("NEG_POWER", "=-2^2"),
    ("PERCENT", "=50%"),
    ("DIVIDE", "=Data!A2/Data!A1"),
    ("CANCELLATION", "=0.3-0.1-0.2"),
    ("TEXT_EQUAL_CASE", '="a"="A"'),
    ("NUMBER_BEFORE_TEXT", '=1<"1"'),
    ("BOOLEAN_AFTER_TEXT", '=TRUE>"Z"'),
    ("TEXT_PLUS_NUMBER", '="5"+1'),
    ("EMPTY_PLUS_NUMBER", "=Data!Z99+1"),
    ("APPROXIMATE_EQUAL", "=0.1+0.2=0.3"),
    ("CONCAT_BINDS_LIKE_PLUS", '="a"&1+2'),
    ("COMPARISONS_GROUP_RIGHT", "=1=1=TRUE"),
    ("CONCAT_NUMBER", '="x"&2.5&TRUE'),
    ("UNARY_PLUS", "=+Data!A1"),
    # Rounding.
    ("ROUND_HALF", "=ROUND(2.675,2)"),
    ("ROUND_NEGATIVE_HALF", "=ROUND(-2.5,0)"),
    ("ROUND_TENS", "=ROUND(1234.5678,-2)"),
    ("ROUNDUP", "=ROUNDUP(3.14159,3)"),
    ("ROUNDUP_NEGATIVE", "=ROUNDUP(-2.1,0)"),
    ("ROUNDDOWN_NEGATIVE", "=ROUNDDOWN(-2.9,0)"),
    ("TRUNC_PRODUCT", "=TRUNC(0.7*3,1)"),
    ("TRUNC_NEGATIVE", "=TRUNC(-7.5)"),
    ("INT_NEGATIVE", "=INT(-7.5)"),
    ("INT_POSITIVE", "=INT(7.9)"),
    ("MOD_NEGATIVE", "=MOD(-7,3)"),
    ("MOD_NEGATIVE_DIVISOR", "=MOD(7,-3)"),
    ("MOD_FRACTION", "=MOD(5.5,2)"),
    ("FLOOR", "=FLOOR(7.3,2)"),
    ("FLOOR_NEGATIVE", "=FLOOR(-2.5,-2)"),
    ("CEILING", "=CEILING(7.3,0.5)"),
    ("CEILING_NEGATIVE", "=CEILING(-2.5,-2)"),
    # Mathematics.
    ("SIGN", "=SIGN(-3)"),
    ("ABS", "=ABS(-3.5)"),
    ("SQRT", "=SQRT(16)"),
    ("EXP", "=EXP(1)"),
    ("LN", "=LN(10)"),
    ("LOG10", "=LOG10(1000)"),
    ("LOG_BASE", "=LOG(8,2)"),
    ("LOG_DEFAULT", "=LOG(100)"),
    ("POWER", "=POWER(2,10)"),
    ("PI", "=PI()"),
    ("SIN", "=SIN(PI()/6)"),
    ("COS", "=COS(0)"),
    ("TAN", "=TAN(PI()/4)"),
    ("ATAN", "=ATAN(1)"),
    ("NORMSINV", "=NORMSINV(0.975)"),
    ("RAND", "=ROUND(RAND()*0,0)"),
    # Aggregates.
    ("SUM", "=SUM(Data!A1:A6)"),
    ("SUM_MIXED", "=SUM(Data!C1:C6,1)"),
    ("SUM_WHOLE_COLUMN", "=SUM(Data!A:A)"),
    ("AVERAGE", "=AVERAGE(Data!A1:A6)"),
    ("MIN", "=MIN(Data!C1:C6)"),
    ("MAX", "=MAX(Data!C1:C6)"),
    ("COUNT_RANGE", "=COUNT(Data!A1:C6)"),
    ("COUNT_BOOLEANS", "=COUNT(TRUE,1,2)"),
    ("COUNTA", "=COUNTA(Data!B1:B6)"),
    ("PRODUCT", "=PRODUCT(Data!G1:G3)"),
    ("MEDIAN", "=MEDIAN(Data!A1:A6)"),
    ("SUMPRODUCT", "=SUMPRODUCT(Data!A1:A3,Data!G1:G3)"),
    ("SUMPRODUCT_CONDITION", "=SUMPRODUCT((Data!A1:A6>25)*Data!A1:A6)"),
    ("NPV", "=NPV(0.1,100,200,300)"),
    ("ARRAY_SUM", None),  # {=SUM(Data!A1:A3*Data!G1:G3)}, set below
    # Criteria.
    ("SUMIF", '=SUMIF(Data!A1:A6,">25")'),
    ("SUMIF_MASK", '=SUMIF(Data!B1:B6,"b*",Data!A1:A6)'),
    ("SUMIF_ONE_CHARACTER", '=SUMIF(Data!B1:B6,"?ig",Data!A1:A6)'),
    ("COUNTIF", '=COUNTIF(Data!A1:A6,">=30")'),
    ("COUNTIF_TEXT", '=COUNTIF(Data!B1:B6,"*e*")'),
    ("COUNTIF_NOT", '=COUNTIF(Data!B1:B6,"<>fig")'),
    ("COUNTIF_NUMBER", "=COUNTIF(Data!A1:A6,30)"),
    ("SUMIFS", '=SUMIFS(Data!A1:A6,Data!A1:A6,">15",Data!B1:B6,"<e")'),
    ("COUNTIFS", '=COUNTIFS(Data!A1:A6,">15",Data!C1:C6,">0")'),
    ("AVERAGEIF", '=AVERAGEIF(Data!A1:A6,">25")'),
    ("AVERAGEIF_RANGE", '=AVERAGEIF(Data!B1:B6,"*e*",Data!A1:A6)'),
    # Lookups and references.
    ("VLOOKUP_EXACT", '=VLOOKUP("cherry",Data!B1:C6,2,FALSE)'),
    ("VLOOKUP_APPROXIMATE", "=VLOOKUP(35,Data!A1:B6,2)"),
    ("VLOOKUP_LAST", "=VLOOKUP(60,Data!A1:B6,2,TRUE)"),
    ("VLOOKUP_MISSING", '=VLOOKUP("kiwi",Data!B1:C6,2,FALSE)'),
    ("HLOOKUP", "=HLOOKUP(3,Data!A8:D9,2,FALSE)"),
    ("HLOOKUP_APPROXIMATE", "=HLOOKUP(2.5,Data!A8:D9,2)"),
    ("MATCH_EXACT", '=MATCH("date",Data!B1:B6,0)'),
    ("MATCH_APPROXIMATE", "=MATCH(45,Data!A1:A6)"),
    ("MATCH_MASK", '=MATCH("el*",Data!B1:B6,0)'),
    ("INDEX", "=INDEX(Data!A1:C6,3,2)"),
    ("INDEX_ONE_COLUMN", "=INDEX(Data!A1:A6,5)"),
    ("INDEX_MATCH", '=INDEX(Data!C1:C6,MATCH("fig",Data!B1:B6,0))'),
    ("LOOKUP", "=LOOKUP(2,Data!G1:G3,Data!H1:H3)"),
    ("LOOKUP_APPROXIMATE", "=LOOKUP(2.5,Data!G1:G3,Data!H1:H3)"),
    ("CHOOSE", '=CHOOSE(2,"a","b","c")'),
    ("ROW", "=ROW(Data!C5)"),
    ("COLUMN", "=COLUMN(Data!C5)"),
    ("ROWS", "=ROWS(Data!A1:C6)"),
    ("COLUMNS", "=COLUMNS(Data!A1:C6)"),
    ("DEFINED_NAME", "=Rate*100"),
    ("DEFINED_RANGE", "=SUM(Prices)"),
    # Logic and information.
    ("IF", '=IF(Data!A1>5,"big","small")'),
    ("IF_NESTED", '=IF(Data!A3<20,"low",IF(Data!A3<40,"mid","high"))'),
    ("IF_WITHOUT_ELSE", '=IF(1>2,"x")'),
    ("AND", "=AND(Data!A1>5,Data!A2<30)"),
    ("OR", "=OR(1>2,2>3)"),
    ("NOT", "=NOT(Data!A1>5)"),
    ("TRUE", "=TRUE()"),
    ("FALSE", "=FALSE()"),
    ("IFERROR", '=IFERROR(1/0,"div")'),
    ("IFERROR_VALUE", '=IFERROR(5,"x")'),
    ("IFERROR_LOOKUP", '=IFERROR(VLOOKUP("kiwi",Data!B1:C6,2,FALSE),"none")'),
    ("ISNUMBER", "=ISNUMBER(Data!A1)"),
    ("ISNUMBER_TEXT", "=ISNUMBER(Data!B1)"),
    ("ISTEXT", "=ISTEXT(Data!B1)"),
    ("ISBLANK", "=ISBLANK(Data!D6)"),
    ("ISBLANK_NOT", "=ISBLANK(Data!A1)"),
    ("ISERROR", "=ISERROR(1/0)"),
    ("ISNA", '=ISNA(MATCH("kiwi",Data!B1:B6,0))'),
    ("ISNA_OTHER_ERROR", "=ISNA(1/0)"),
    ("N", "=N(Data!A2)"),
    ("N_TEXT", '=N("abc")'),
    ("T", "=T(Data!B2)"),
    ("T_NUMBER", '="["&T(5)&"]"'),
    # Text.
    ("LEFT", "=LEFT(Data!B2,3)"),
    ("LEFT_ONE", '=LEFT("abc")'),
    ("RIGHT", "=RIGHT(Data!B5,5)"),
    ("MID", "=MID(Data!B5,2,4)"),
    ("LEN", "=LEN(Data!B5)"),
    ("LEN_CHINESE", "=LEN(Data!F2)"),
    ("UPPER", "=UPPER(Data!B1)"),
    ("LOWER", "=LOWER(Data!F4)"),
    ("PROPER", '=PROPER("hello wORLD")'),
    ("TRIM", "=TRIM(Data!F1)"),
    ("SUBSTITUTE", '=SUBSTITUTE("a-b-c","-","+")'),
    ("SUBSTITUTE_INSTANCE", '=SUBSTITUTE("a-b-c","-","+",2)'),
    ("FIND", '=FIND("an","banana")'),
    ("FIND_FROM", '=FIND("an","banana",3)'),
    ("FIND_CASE", '=ISERROR(FIND("A","banana"))'),
    ("SEARCH", '=SEARCH("AN","banana")'),
    ("SEARCH_MASK", '=SEARCH("n?n","banana")'),
    ("REPLACE", '=REPLACE("abcdef",2,3,"XY")'),
    ("REPT", '=REPT("ab",3)'),
    ("EXACT", '=EXACT("abc","ABC")'),
    ("EXACT_SAME", '=EXACT("abc","abc")'),
    ("CHAR", "=CHAR(65)"),
    ("CODE", '=CODE("A")'),
    ("CONCATENATE", '=CONCATENATE(Data!B1,"-",Data!A1)'),
    ("CONCAT_OPERATOR", '=Data!B1&" "&Data!C2'),
    ("VALUE", '=VALUE("12.5")'),
    ("TEXT_THOUSANDS", '=TEXT(1234.567,"#,##0.00")'),
    ("TEXT_PERCENT", '=TEXT(0.256,"0.0%")'),
    ("TEXT_DATE", '=TEXT(Data!E2,"yyyy-mm-dd")'),
    ("TEXT_PADDED", '=TEXT(42,"00000")'),
    # Dates and times.
    ("DATE", "=DATE(2023,3,15)"),
    ("DATE_MONTH_OVER", "=DATE(2023,14,1)"),
    ("DATE_DAY_ZERO", "=DATE(2024,3,0)"),
    ("YEAR", "=YEAR(Data!E3)"),
    ("MONTH", "=MONTH(Data!E3)"),
    ("DAY", "=DAY(Data!E3)"),
    ("WEEKDAY", "=WEEKDAY(Data!E2)"),
    ("WEEKDAY_MONDAY", "=WEEKDAY(Data!E2,2)"),
    ("WEEKDAY_FROM_0", "=WEEKDAY(Data!E2,3)"),
    ("TIME", "=TIME(12,30,0)"),
    ("HOUR", "=HOUR(Data!E5)"),
    ("MINUTE", "=MINUTE(Data!E5)"),
    ("SECOND", "=SECOND(Data!E5)"),
    ("DATE_DIFFERENCE", "=Data!E3-Data!E1"),
    ("END_OF_MONTH", "=DATE(YEAR(Data!E1),MONTH(Data!E1)+1,0)"),
    ("NOW", "=NOW()>=TODAY()"),
    ("TODAY", "=YEAR(TODAY())>=2024"),
    # Failures.
    ("DIVISION_BY_ZERO", "=1/0"),
    ("SQRT_NEGATIVE", "=SQRT(-1)"),
    ("TEXT_TIMES_NUMBER", '="x"*2'),
]


def fill(book):
    data = book.active
    data.title = "Data"
    fruit = ["apple", "banana", "cherry", "date", "elderberry", "fig"]
    numbers = [1.5, -2.25, 3.75, 0, 100.125, -0.5]
    flags = [True, False, True, "x", 7, None]
    dates = [datetime.datetime(2023, 1, 15), datetime.datetime(2023, 3, 15),
             datetime.datetime(2024, 2, 29), datetime.datetime(2000, 12, 31),
             datetime.datetime(2023, 3, 15, 13, 45, 30), datetime.datetime(1999, 7, 1)]
    texts = ["  Hello   World  ", "中文字符", "a*b", "Mixed Case"]
    for i in range(6):
        data.cell(row=i + 1, column=1, value=10 * (i + 1))
        data.cell(row=i + 1, column=2, value=fruit[i])
        data.cell(row=i + 1, column=3, value=numbers[i])
        data.cell(row=i + 1, column=4, value=flags[i])
        data.cell(row=i + 1, column=5, value=dates[i])
    for i, text in enumerate(texts):
        data.cell(row=i + 1, column=6, value=text)
    for i, (key, word) in enumerate([(1, "one"), (2, "two"), (3, "three")]):
        data.cell(row=i + 1, column=7, value=key)
        data.cell(row=i + 1, column=8, value=word)
    for i, (key, word) in enumerate([(1, "w"), (2, "x"), (3, "y"), (4, "z")]):
        data.cell(row=8, column=i + 1, value=key)
        data.cell(row=9, column=i + 1, value=word)
    from openpyxl.workbook.defined_name import DefinedName
    for name, text in (("Rate", "Data!$C$1"), ("Prices", "Data!$A$1:$A$3")):
        defined = DefinedName(name, attr_text=text)
        if hasattr(book.defined_names, "add"):
            book.defined_names.add(defined)
        else:
            book.defined_names.append(defined)
    formulas = book.create_sheet("Formulas")
    for row, (name, formula) in enumerate(CASES, start=1):
        formulas.cell(row=row, column=1, value=name)
        ref = "B%d" % row
        if formula is None:
            # An array formula of one cell (openpyxl 3.0 marks it through the attributes).
            formulas[ref] = "=SUM(Data!A1:A3*Data!G1:G3)"
            formulas.formula_attributes[ref] = {"t": "array", "ref": ref}
        else:
            formulas[ref] = formula


def recalculated(path, work):
    """The workbook as LibreOffice saves it after computing every formula."""
    profile = "file://" + os.path.join(work, "profile")
    out = os.path.join(work, "out")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                    "--convert-to", "xlsx", "--outdir", out, path],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(out, os.path.basename(path))


def expectation(value):
    base = datetime.datetime(1899, 12, 30)
    if value is None:
        return "z", ""
    if isinstance(value, bool):
        return "b", "1" if value else "0"
    if isinstance(value, (int, float)):
        return "n", repr(float(value))
    if isinstance(value, datetime.datetime):
        return "n", repr((value - base) / datetime.timedelta(days=1))
    if isinstance(value, datetime.date):
        return "n", repr(float((value - base.date()).days))
    if isinstance(value, datetime.time):
        seconds = value.hour * 3600 + value.minute * 60 + value.second
        return "n", repr(seconds / 86400)
    if isinstance(value, str) and value.startswith("#"):
        return "e", value
    return "s", str(value).encode("utf-8").hex()


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "formula", "fixtures")
    os.makedirs(out_dir, exist_ok=True)
    book = openpyxl.Workbook()
    fill(book)
    fixture = os.path.join(out_dir, "libreoffice_formulas.xlsx")
    book.save(fixture)
    with tempfile.TemporaryDirectory() as work:
        computed = openpyxl.load_workbook(recalculated(fixture, work), data_only=True)
        sheet = computed["Formulas"]
        lines = []
        for row, (name, formula) in enumerate(CASES, start=1):
            kind, value = expectation(sheet.cell(row=row, column=2).value)
            text = formula or "{=SUM(Data!A1:A3*Data!G1:G3)}"
            lines.append("\t".join([name, text, kind, value]))
    with open(os.path.join(out_dir, "libreoffice_formulas.tsv"), "w", encoding="utf-8") as f:
        f.write("# name\tformula\tkind\tvalue (LibreOffice's result; made by "
                "scripts/make_formula_fixture.py)\n")
        f.write("\n".join(lines) + "\n")
    print("%d formulas" % len(CASES))


if __name__ == "__main__":
    main()
