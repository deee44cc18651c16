#!/usr/bin/python3
"""Prints the user-defined names python3-xlrd reads in a workbook, one line each, sorted:
scope (a 0-based sheet index, or -1 for the whole workbook), hidden flag (0 or 1) and the name,
separated by tabs.
Usage: xlrd_names.py WORKBOOK.xls"""
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, on_demand=True)
    lines = sorted("%d\t%d\t%s" % (n.scope, n.hidden, n.name)
                   for n in book.name_obj_list if not n.builtin)
    sys.stdout.buffer.write("".join(line + "\n" for line in lines).encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1])
