"""Prints the cells of a corpus oracle (JSON written by an independent reader) in lines the C++
tests parse without a JSON library:
  date1904<TAB>0|1
  sheet<TAB>NAME<TAB>visible|hidden|veryHidden<TAB>truncated 0|1
  cell<TAB>row<TAB>col<TAB>number|date|text|bool|error<TAB>VALUE
Rows and columns are 1-based. Texts (names and text values) are written as the hex of their UTF-8
bytes; numbers with repr; Booleans as 1 or 0.

usage: oracle_cells.py ORACLE.json
"""
import json
import sys


def hexed(text):
    return text.encode("utf-8").hex()


def print_book(oracle, out):
    out.write("date1904\t%d\n" % (1 if oracle.get("date1904") else 0))
    for sheet in oracle["sheets"]:
        out.write("sheet\t%s\t%s\t%d\n" % (hexed(sheet["name"]), sheet.get("visible", "visible"),
                                            1 if sheet.get("truncated") else 0))
        for cell in sheet.get("cells", []) + sheet.get("tail_cells", []):
            row, col, kind, value = cell[:4]
            if kind in ("number", "date"):
                text = repr(float(value))
            elif kind == "bool":
                text = "1" if value else "0"
            else:
                text = hexed(str(value))
            out.write("cell\t%d\t%d\t%s\t%s\n" % (row, col, kind, text))


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        print_book(json.load(f), sys.stdout)
